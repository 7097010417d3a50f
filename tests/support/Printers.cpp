/*
 * Turns the engine's enums and small structs into text on a caller's stream. Structs come out in
 * the style of designated initialisers, and a plan result is built by calling the overloads for
 * its outcome, its exceeded budget and the accelerations of its route. The functions keep no state
 * between calls.
 */
#include "Printers.h"

#include <ostream>

namespace car {

void PrintTo(StepOutcome outcome, std::ostream* out)
{
    // There is no default label: a value outside the enumerators leaves the switch and reaches the
    // last line, so a cast 9 prints as StepOutcome(9) instead of nothing.
    switch (outcome) {
    case StepOutcome::Goal:
        *out << "Goal";
        return;
    case StepOutcome::Stopped:
        *out << "Stopped";
        return;
    case StepOutcome::Moved:
        *out << "Moved";
        return;
    case StepOutcome::Nothing:
        *out << "Nothing";
        return;
    }
    *out << "StepOutcome(" << static_cast<int>(outcome) << ")";
}

void PrintTo(const CarState& car, std::ostream* out)
{
    *out << "{.CarX = " << car.CarX << ", .CarY = " << car.CarY << ", .VelX = " << car.VelX << ", .VelY = " << car.VelY
         << ", .AccX = " << car.AccX << ", .AccY = " << car.AccY << "}";
}

} // namespace car

namespace map {

void PrintTo(const MapPoint& point, std::ostream* out)
{
    *out << "{.x = " << point.x << ", .y = " << point.y << "}";
}

void PrintTo(const GridIndex& index, std::ostream* out)
{
    *out << "{.col = " << index.col << ", .row = " << index.row << "}";
}

} // namespace map

namespace route {

void PrintTo(const Acceleration& a, std::ostream* out)
{
    *out << a.x << "," << a.y;
}

void PrintTo(PlanOutcome outcome, std::ostream* out)
{
    // As with StepOutcome, an unnamed value falls through to the numeric form below.
    switch (outcome) {
    case PlanOutcome::Route:
        *out << "Route";
        return;
    case PlanOutcome::NoRoute:
        *out << "NoRoute";
        return;
    case PlanOutcome::NoStart:
        *out << "NoStart";
        return;
    case PlanOutcome::OverBudget:
        *out << "OverBudget";
        return;
    case PlanOutcome::Cancelled:
        *out << "Cancelled";
        return;
    }
    *out << "PlanOutcome(" << static_cast<int>(outcome) << ")";
}

void PrintTo(Budget budget, std::ostream* out)
{
    switch (budget) {
    case Budget::None:
        *out << "None";
        return;
    case Budget::Memory:
        *out << "Memory";
        return;
    case Budget::Time:
        *out << "Time";
        return;
    }
    *out << "Budget(" << static_cast<int>(budget) << ")";
}

void PrintTo(const PlanResult& result, std::ostream* out)
{
    *out << "{.outcome = ";
    PrintTo(result.outcome, out);
    *out << ", .lines = " << result.lines << ", .moves = " << result.moves << ", .stops = " << result.stops
         << ", .lowerBound = " << result.lowerBound << ", .exceeded = ";
    PrintTo(result.exceeded, out);
    *out << ", .route = {";
    // The separator goes before every element but the first, so two steps print as {x,y x,y} and
    // an empty route as {}.
    for (std::size_t i = 0; i < result.route.size(); ++i) {
        *out << (i == 0 ? "" : " ");
        PrintTo(result.route[i], out);
    }
    *out << "}}";
}

} // namespace route
