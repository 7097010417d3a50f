#pragma once
// A lower bound on the lines to a goal that knows one axis's velocity exactly, and so counts what it
// costs to change it: a drive going fast along a corridor has to stop, or to slow down a line at a
// time, before it can turn. The other axis's velocity is only known to lie within the SpeedField.
//
// It is the fewest lines to a goal in a relaxed drive over (cell, velocity along the axis): a move
// changes that velocity by at most one and lands, on a free cell or a goal, at any velocity across that
// the field allows for the landing; a stop, anywhere, sets the velocity to 0. Every line of a real
// drive from the origin is a line of the relaxed one, so the bound holds, and it is consistent (one
// line on lowers it by at most one). Worked out breadth first from the goals.
#include <cstdint>
#include <vector>

#include "route/LayeredSpread.h"
#include "route/PlanBudget.h"
#include "route/RouteRules.h"
#include "route/SpeedField.h"
#include "route/StateTable.h"

namespace route {

enum class Axis { X, Y };

class AxisBound {
public:
    static constexpr std::uint16_t Unknown = 0;                  // nothing known: the state lies outside the field
    static constexpr std::uint16_t Unreachable = LayerUnreached; // no goal can be reached from the state

    // No bound: every state Unknown.
    AxisBound() = default;
    // The bound, or none when working it out would take more than `mostWork` steps (one for each state,
    // and one for each word of bits that keeps which moves were looked at) or it does not fit the budget.
    AxisBound(const Track& track, const SpeedField& speeds, Axis axis, const Origin& origin, std::size_t mostWork,
              PlanBudget& budget);
    AxisBound(AxisBound&&) noexcept = default;
    AxisBound& operator=(AxisBound&&) noexcept = default;
    AxisBound(const AxisBound&) = delete;
    AxisBound& operator=(const AxisBound&) = delete;

    bool Known() const { return !lines_.empty(); }

    // The bound for a drive at (x, y) going at `v` along the axis.
    std::uint16_t At(long long x, long long y, long long v) const
    {
        const long long a = axis_ == Axis::X ? x : y;
        const long long b = axis_ == Axis::X ? y : x;
        if (lines_.empty() || a < 1 || b < 1 || a > alongSpan_ || b > acrossSpan_)
            return Unknown;
        const Cell& cell = cells_[static_cast<std::size_t>(a - 1) * static_cast<std::size_t>(acrossSpan_) +
                                  static_cast<std::size_t>(b - 1)];
        if (v > cell.plus || -v > cell.minus)
            return Unknown;
        return lines_[static_cast<std::size_t>(static_cast<long long>(cell.zero) + v)];
    }

private:
    // A cell's states: velocities -minus .. plus along the axis, numbered from zero - minus.
    struct Cell {
        std::uint32_t zero = 0;
        std::uint16_t plus = 0, minus = 0;
    };

    struct SetOut;
    void Spread(const Track& track, const SpeedField& speeds, const Origin& origin, SetOut& setOut, PlanBudget& budget);

    BudgetCharge charge_;
    Axis axis_ = Axis::X;
    // Cells are numbered line by line across the axis, so that the cells a landing may be reached from,
    // which lie across the axis from one another, lie side by side in memory.
    int alongSpan_ = 0, acrossSpan_ = 0;
    std::vector<Cell> cells_;          // by (along - 1) * acrossSpan_ + across - 1
    std::vector<std::uint16_t> lines_; // by state
};

} // namespace route
