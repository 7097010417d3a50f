#pragma once
// How fast a drive can be going when it lands on each cell, along each axis and in each direction.
//
// A move lands at its new velocity, one step from the old one on each axis. So a landing at speed k >= 2
// to the right needs the landing before it k columns to the left, on a free cell, at a speed of at least
// k - 1 to the right, and in a row that the landing's speed up or down allows. Speeds of 0 and 1 need
// nothing (a stop, or the start at rest, leaves every cell one move away). The least speeds that meet
// these conditions, counting the first landings out of the origin as they are, bound every landing of
// every drive: a corridor keeps the speed across it low, and a drive gains speed along it only as far
// as it has room to.
//
// Worked out one axis at a time, the other axis's speeds bounding the rows (or columns) of the landing
// before; first with the other axis at the map's top speed, then with the speeds just found.
#include <cstdint>
#include <vector>

#include "route/PlanBudget.h"
#include "route/RouteRules.h"
#include "route/StateTable.h"

namespace route {

struct CellSpeeds {
    std::uint16_t plusX = 0, minusX = 0, plusY = 0, minusY = 0;
};

class SpeedField {
public:
    // `maxVx`, `maxVy`: the top speeds of the drive's state space.
    SpeedField(const Track& track, int maxVx, int maxVy, const Origin& origin, PlanBudget& budget);
    ~SpeedField();
    SpeedField(const SpeedField&) = delete;
    SpeedField& operator=(const SpeedField&) = delete;

    // At a cell of the map; all 0 where no move lands (a cell that is neither free nor a goal).
    const CellSpeeds& At(int x, int y) const
    {
        return speeds_[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x - 1)];
    }

private:
    int width_;
    std::size_t bytes_; // the speeds, and a byte a cell of what the cells are while they are worked out
    PlanBudget& budget_;
    std::vector<CellSpeeds> speeds_; // by Track::CellIndex
};

} // namespace route
