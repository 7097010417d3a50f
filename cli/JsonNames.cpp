/*
 * Maps the outcome enums to the fixed words of the JSON output. Each overload returns a string
 * literal, so the pointer stays valid for the whole run and the caller frees nothing.
 */
#include "cli/JsonNames.h"

namespace cli {

const char* JsonName(DriveEnd end)
{
    switch (end) {
    case DriveEnd::Goal:
        return "goal";
    case DriveEnd::BoxedIn:
        return "boxed_in";
    case DriveEnd::NoChange:
        return "no_change";
    case DriveEnd::ClickLimit:
        return "click_limit";
    }
    // Reached by a value that is none of the enumerators, such as a cast integer. The empty string
    // keeps the result a valid C string for callers that build JSON from it.
    return "";
}

const char* JsonName(route::LogFault fault)
{
    switch (fault) {
    case route::LogFault::None:
        return "none";
    case route::LogFault::NoStart:
        return "no_start";
    case route::LogFault::Malformed:
        return "malformed";
    case route::LogFault::OutOfRange:
        return "out_of_range";
    case route::LogFault::Outside:
        return "outside";
    case route::LogFault::Wall:
        return "wall";
    case route::LogFault::Landed:
        // Unlike its neighbours, this word is not simply the enumerator's name in lower case.
        return "landed_before";
    case route::LogFault::Start:
        return "start";
    case route::LogFault::NoPath:
        return "no_path";
    case route::LogFault::EndsBeforeGoal:
        return "ends_before_goal";
    }
    return "";
}

const char* JsonName(route::PlanOutcome outcome)
{
    switch (outcome) {
    case route::PlanOutcome::Route:
        return "route";
    case route::PlanOutcome::NoRoute:
        return "no_route";
    case route::PlanOutcome::NoStart:
        return "no_start";
    case route::PlanOutcome::OverBudget:
        return "over_budget";
    case route::PlanOutcome::Cancelled:
        return "cancelled";
    }
    return "";
}

const char* JsonName(route::Budget budget)
{
    switch (budget) {
    case route::Budget::None:
        // PlanJson writes null for this value, so a plan's object does not carry the word.
        return "none";
    case route::Budget::Memory:
        return "memory";
    case route::Budget::Time:
        return "time";
    }
    return "";
}

} // namespace cli
