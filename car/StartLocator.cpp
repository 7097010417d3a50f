/*
 * Puts the vehicle at rest on the map's start cell.
 */
#include "car/StartLocator.h"

#include "map/MapChars.h"

namespace car {

bool LocateStart(CarState& car, const map::Grid& grid)
{
    // Comes before the search, so the vehicle stops even without a start.
    car.VelX = car.VelY = car.AccX = car.AccY = 0;
    const auto start = grid.LastInColumnOrder(map::Start);
    if (!start)
        return false;
    const map::MapPoint position = map::ToMapPoint(*start, grid.RowCount());
    car.CarX = position.x;
    car.CarY = position.y;
    return true;
}

} // namespace car
