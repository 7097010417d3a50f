#pragma once
#include "car/CarState.h"
#include "map/Grid.h"

namespace car {

// Stops the vehicle (velocity and acceleration 0) and puts it on the start cell: the last "S" when the
// grid is visited column by column, each column top down. Returns false, the position unchanged, when
// the grid holds no start.
bool LocateStart(CarState& car, const map::Grid& grid);

} // namespace car
