#pragma once
#include "car/CarState.h"
#include "map/Grid.h"
#include "map/TextLines.h"

namespace car {

enum class StepOutcome {
    Goal,    // moved onto the goal; the drive log is to be saved
    Stopped, // all nine candidates blocked: the collision predictor stopped the vehicle
    Moved,   // moved onto a free cell and marked it
    Nothing, // no goal, no free cell, not all blocked: nothing changed
};

// One move of the vehicle on `grid`, appending its line to `log` (nothing for StepOutcome::Nothing).
// Candidates are taken in the direction of travel: on an axis whose velocity is negative the
// candidate accelerations are mirrored, and the mirrored acceleration is the one applied and logged.
StepOutcome Step(CarState& car, map::Grid& grid, map::TextLines& log);

// The status text shown for an outcome; nullptr for StepOutcome::Nothing, which keeps the old text.
const char* StatusText(StepOutcome outcome);

} // namespace car
