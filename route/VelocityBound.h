#pragma once
// A lower bound on the lines to a goal that knows the whole velocity: the fewest lines to a goal in a
// relaxed drive over (cell, velocity) that may land twice on a cell and stop anywhere, and that lands
// no faster than the SpeedField allows. Only landing twice and stopping anywhere are more than the rules
// allow, so on corridor maps it is close to the answer. Every line of a real drive from the origin is a
// line of the relaxed one, so the bound holds, and it is consistent (one line on lowers it by at most
// one). Worked out breadth first from the goals, a step for each state; where the field allows many
// velocities at every cell (open ground) that is too many states, and the axes' bounds (AxisBound.h)
// take its place.
#include <cstdint>
#include <vector>

#include "route/LayeredSpread.h"
#include "route/PlanBudget.h"
#include "route/RouteRules.h"
#include "route/SpeedField.h"
#include "route/StateTable.h"

namespace route {

class VelocityBound {
public:
    static constexpr std::uint16_t Unknown = 0;                  // nothing known: the state lies outside the field
    static constexpr std::uint16_t Unreachable = LayerUnreached; // no goal can be reached from the state

    // No bound: every state Unknown.
    VelocityBound() = default;
    // The bound, or none when it would number more than `mostStates` states or does not fit the budget.
    VelocityBound(const Track& track, const SpeedField& speeds, const Origin& origin, std::size_t mostStates,
                  PlanBudget& budget);
    VelocityBound(VelocityBound&&) noexcept = default;
    VelocityBound& operator=(VelocityBound&&) noexcept = default;
    VelocityBound(const VelocityBound&) = delete;
    VelocityBound& operator=(const VelocityBound&) = delete;

    bool Known() const { return !above_.empty(); }

    std::uint16_t At(long long x, long long y, long long vx, long long vy) const
    {
        if (above_.empty() || x < 1 || y < 1 || x > width_ || y > height_)
            return Unknown;
        const Cell& cell = cells_[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(width_) +
                                  static_cast<std::size_t>(x - 1)];
        if (vx > cell.plusX || -vx > cell.minusX || vy > cell.plusY || -vy > cell.minusY)
            return Unknown;
        const std::uint8_t above = above_[cell.Index(static_cast<int>(vx), static_cast<int>(vy))];
        return above == NotReached ? Unreachable : static_cast<std::uint16_t>(cell.base + above);
    }

private:
    // A cell's states: velocities (-minusX .. plusX) x (-minusY .. plusY), numbered from `first`, a row
    // of velocities y for each velocity x. `base`: the fewest lines from any of them, LayerUnreached
    // until one is reached; each state keeps its lines above that in a byte. `rest`: the lines from the
    // state at rest where a drive may stop, LayerUnreached until it is reached (or where none stops).
    struct Cell {
        std::uint32_t first = 0;
        std::uint16_t plusX = 0, minusX = 0, plusY = 0, minusY = 0;
        std::uint16_t base = LayerUnreached;
        std::uint16_t rest = LayerUnreached;

        std::size_t Index(int vx, int vy) const
        {
            return first + static_cast<std::size_t>(vx + minusX) * (1u + plusY + minusY) +
                   static_cast<std::size_t>(vy + minusY);
        }
    };

    static constexpr std::uint8_t NotReached = 0xFF;

    // False when the states of a cell lie too far apart for a byte above its base, or the layers ran out.
    bool Spread(const Track& track, const Origin& origin, PlanBudget& budget);

    BudgetCharge charge_;
    int width_ = 0, height_ = 0;
    std::vector<Cell> cells_;         // by Track::CellIndex
    std::vector<std::uint8_t> above_; // by state: its lines above its cell's base
};

} // namespace route
