#pragma once
// How GoogleTest prints the engine's value types in a failure message: by their fields' names, as the
// tests write them, instead of as raw bytes. Declared in the types' own namespaces so that GoogleTest
// finds them by argument-dependent lookup; TestSupport.h includes this header, so every suite has them.
#include <iosfwd>

#include "car/CarState.h"
#include "car/StepRule.h"
#include "map/Coordinates.h"
#include "route/Planner.h"
#include "route/RouteRules.h"

namespace car {
void PrintTo(StepOutcome outcome, std::ostream* out);
void PrintTo(const CarState& car, std::ostream* out);
} // namespace car

namespace map {
void PrintTo(const MapPoint& point, std::ostream* out);
void PrintTo(const GridIndex& index, std::ostream* out);
} // namespace map

namespace route {
void PrintTo(const Acceleration& a, std::ostream* out);
void PrintTo(PlanOutcome outcome, std::ostream* out);
void PrintTo(Budget budget, std::ostream* out);
void PrintTo(const PlanResult& result, std::ostream* out);
} // namespace route
