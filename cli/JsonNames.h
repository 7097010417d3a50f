#pragma once
// The names of every outcome in trasobot-cli's JSON, in one place. Each is a switch without a default, so
// that -Wswitch names the function to extend when an enum gains a value.
#include "route/LogCheck.h"
#include "route/Planner.h"

namespace cli {

// How a drive of `drive` ended.
enum class DriveEnd {
    Goal,       // at a goal; the log is saved
    BoxedIn,    // two stops of the collision predictor in a row
    NoChange,   // a click would change nothing
    ClickLimit, // --max-moves clicks without the goal
};

const char* JsonName(DriveEnd end);
const char* JsonName(route::LogFault fault);
const char* JsonName(route::PlanOutcome outcome);
const char* JsonName(route::Budget budget);

} // namespace cli
