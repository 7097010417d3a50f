#pragma once
// How GoogleTest prints the engine's value types in a failure message: by their fields' names, as the
// tests write them, instead of as raw bytes. Declared in the types' own namespaces so that GoogleTest
// finds them by argument-dependent lookup; TestSupport.h includes this header, so every suite has them.
#include <iosfwd>

#include "car/CarState.h"
#include "car/StepRule.h"
#include "map/Coordinates.h"

namespace car {
void PrintTo(StepOutcome outcome, std::ostream* out);
void PrintTo(const CarState& car, std::ostream* out);
} // namespace car

namespace map {
void PrintTo(const MapPoint& point, std::ostream* out);
void PrintTo(const GridIndex& index, std::ostream* out);
} // namespace map
