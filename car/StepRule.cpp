#include "car/StepRule.h"

#include <array>

#include "car/DriveLog.h"
#include "car/PreferenceOrder.h"
#include "map/Coordinates.h"
#include "map/MapChars.h"

namespace car {
namespace {

// The car state is not confined to the map; its sums wrap like the 32-bit integers they are, and the
// target of a candidate is computed exactly as the move computes the new position, so the vehicle
// always ends on the very cell that was read for it.
std::int32_t AddWrapping(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

struct Candidate {
    Acceleration acceleration; // already mirrored into the direction of travel
    char cell;                 // what the target cell holds; outside the map reads as a wall
};

std::array<Candidate, 9> BuildWindow(const CarState& car, const map::Grid& grid)
{
    // A component of 0 counts as travelling in the positive direction.
    const std::int32_t mirrorX = car.VelX < 0 ? -1 : 1;
    const std::int32_t mirrorY = car.VelY < 0 ? -1 : 1;
    std::array<Candidate, 9> window{};
    for (std::size_t k = 0; k < PreferenceOrder.size(); ++k) {
        const Acceleration a{PreferenceOrder[k].x * mirrorX, PreferenceOrder[k].y * mirrorY};
        const map::MapPoint target{AddWrapping(car.CarX, AddWrapping(car.VelX, a.x)),
                                   AddWrapping(car.CarY, AddWrapping(car.VelY, a.y))};
        char cell = map::Wall;
        if (map::IsInsideMap(target.x, target.y, grid.ColCount(), grid.RowCount())) {
            const map::GridIndex index = map::ToGridIndex(target, grid.RowCount());
            cell = grid.CharAt(index.col, index.row);
        }
        window[k] = {a, cell};
    }
    return window;
}

void Accelerate(CarState& car, Acceleration a)
{
    car.AccX = a.x;
    car.AccY = a.y;
    car.VelX = AddWrapping(car.VelX, car.AccX);
    car.VelY = AddWrapping(car.VelY, car.AccY);
    car.CarX = AddWrapping(car.CarX, car.VelX);
    car.CarY = AddWrapping(car.CarY, car.VelY);
}

const Candidate* FirstOfClass(const std::array<Candidate, 9>& window, map::CellClass wanted)
{
    for (const Candidate& candidate : window)
        if (map::ClassOf(candidate.cell) == wanted)
            return &candidate;
    return nullptr;
}

} // namespace

StepOutcome Step(CarState& car, map::Grid& grid, map::TextLines& log)
{
    const auto window = BuildWindow(car, grid);

    if (const Candidate* goal = FirstOfClass(window, map::CellClass::Goal)) {
        Accelerate(car, goal->acceleration);
        log.Add(DriveLogLine(car.AccX, car.AccY));
        return StepOutcome::Goal;
    }

    bool allBlocked = true;
    for (const Candidate& candidate : window)
        allBlocked = allBlocked && map::ClassOf(candidate.cell) == map::CellClass::Blocked;
    if (allBlocked) {
        car.AccX = car.AccY = car.VelX = car.VelY = 0;
        log.Add(DriveLogLine(car.AccX, car.AccY));
        return StepOutcome::Stopped;
    }

    if (const Candidate* free = FirstOfClass(window, map::CellClass::Free)) {
        Accelerate(car, free->acceleration);
        const map::GridIndex index = map::ToGridIndex({car.CarX, car.CarY}, grid.RowCount());
        grid.SetCell(index.col, index.row, map::Track);
        log.Add(DriveLogLine(car.AccX, car.AccY));
        return StepOutcome::Moved;
    }

    return StepOutcome::Nothing;
}

const char* StatusText(StepOutcome outcome)
{
    switch (outcome) {
    case StepOutcome::Goal:
        return "Trasobot je v cíli!";
    case StepOutcome::Stopped:
        return "Srážkopředpokládač zastavil trasobot.";
    case StepOutcome::Moved:
        return "Trasobot je na trase.";
    case StepOutcome::Nothing:
        break;
    }
    return nullptr;
}

} // namespace car
