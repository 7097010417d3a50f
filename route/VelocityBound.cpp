#include "route/VelocityBound.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "map/MapChars.h"
#include "route/LayeredSpread.h"

namespace route {
VelocityBound::VelocityBound(const Track& track, const SpeedField& speeds, const Origin& origin, std::size_t mostStates,
                             PlanBudget& budget)
{
    std::size_t states = 0;
    for (int y = 1; y <= track.Height(); ++y)
        for (int x = 1; x <= track.Width(); ++x) {
            const CellSpeeds& s = speeds.At(x, y);
            if (std::max({s.plusX, s.minusX, s.plusY, s.minusY}) > INT16_MAX)
                return; // a drive that sets out faster than any map allows: not worth it
            states += (1u + s.plusX + s.minusX) * (1u + s.plusY + s.minusY);
        }
    const std::size_t spreading = track.CellCount() * sizeof(std::uint8_t); // what the cells are
    const std::size_t bytes = track.CellCount() * sizeof(Cell) + states * sizeof(std::uint8_t) + spreading;
    if (states > mostStates || states > UINT32_MAX || !budget.TryTake(bytes))
        return;
    charge_ = BudgetCharge(budget, bytes);
    width_ = track.Width();
    height_ = track.Height();
    cells_.resize(track.CellCount());
    std::uint32_t next = 0;
    for (int y = 1; y <= height_; ++y)
        for (int x = 1; x <= width_; ++x) {
            const CellSpeeds& s = speeds.At(x, y);
            Cell& cell = cells_[track.CellIndex(x, y)];
            cell = {next, s.plusX, s.minusX, s.plusY, s.minusY};
            next += (1u + s.plusX + s.minusX) * (1u + s.plusY + s.minusY);
        }
    above_.assign(states, NotReached);
    if (!Spread(track, origin, budget)) {
        *this = VelocityBound();
        return;
    }
    charge_.Give(spreading);
}

bool VelocityBound::Spread(const Track& track, const Origin& origin, PlanBudget& budget)
{
    std::vector<std::uint8_t> kinds(cells_.size());
    for (int y = 1; y <= height_; ++y)
        for (int x = 1; x <= width_; ++x)
            kinds[track.CellIndex(x, y)] = KindOf(track, x, y, origin);

    struct Reached {
        std::uint32_t cell;
        std::int16_t vx, vy;
    };
    const auto numberOf = [&](std::uint32_t cell, int vx, int vy) { return cells_[cell].Index(vx, vy); };
    const auto every = [&](std::uint32_t cell, const auto& reach) {
        const Cell& at = cells_[cell];
        for (int vx = -at.minusX; vx <= at.plusX; ++vx)
            for (int vy = -at.minusY; vy <= at.plusY; ++vy)
                reach(numberOf(cell, vx, vy), {cell, static_cast<std::int16_t>(vx), static_cast<std::int16_t>(vy)});
    };
    // The cell a move that lands there sets out from: back by the landing's velocity; -1 off the map.
    const auto setOutFrom = [&](const Reached& landed) -> long long {
        const int x = static_cast<int>(landed.cell % static_cast<std::uint32_t>(width_)) + 1 - landed.vx;
        const int y = static_cast<int>(landed.cell / static_cast<std::uint32_t>(width_)) + 1 - landed.vy;
        if (x < 1 || y < 1 || x > width_ || y > height_)
            return -1;
        return static_cast<long long>(track.CellIndex(x, y));
    };
    struct TooFarApart {};
    const auto claim = [&](std::size_t number, const Reached& state, std::uint16_t layer) {
        std::uint8_t& above = above_[number];
        if (above != NotReached)
            return false;
        Cell& cell = cells_[state.cell];
        cell.base = std::min(cell.base, layer); // the first of its states reached, as layers rise
        if (layer - cell.base >= NotReached)
            throw TooFarApart{};
        above = static_cast<std::uint8_t>(layer - cell.base);
        if (state.vx == 0 && state.vy == 0 && (kinds[state.cell] & Stands) != 0)
            cell.rest = layer;
        return true;
    };
    const auto seed = [&](const auto& reach) {
        for (int y = 1; y <= height_; ++y)
            for (int x = 1; x <= width_; ++x)
                if (track.At(x, y) == map::Goal)
                    every(static_cast<std::uint32_t>(track.CellIndex(x, y)), reach);
    };
    const auto spread = [&](const Reached landed, std::uint16_t layer, const auto& reach) {
        // A stop here leaves the drive at rest here, whatever it was going at.
        if (landed.vx == 0 && landed.vy == 0 && (kinds[landed.cell] & Stands) != 0)
            every(landed.cell, reach);
        if ((kinds[landed.cell] & Landable) == 0)
            return;
        // A move that lands here sets out from back by the landing's velocity, at a velocity one step
        // from it on each axis. Where no drive stands (a wall, say) a state is reached too, but never
        // spread from.
        const long long setOut = setOutFrom(landed);
        if (setOut < 0)
            return;
        const auto from = static_cast<std::uint32_t>(setOut);
        const Cell& cell = cells_[from];
        // Where a drive that sets out from there could stop in a layer before this one, its stop reaches
        // every state there in this layer at the latest: none needs looking at.
        if (cell.rest < layer)
            return;
        for (int vx = std::max(landed.vx - 1, -static_cast<int>(cell.minusX));
             vx <= std::min(landed.vx + 1, static_cast<int>(cell.plusX)); ++vx)
            for (int vy = std::max(landed.vy - 1, -static_cast<int>(cell.minusY));
                 vy <= std::min(landed.vy + 1, static_cast<int>(cell.plusY)); ++vy)
                reach(numberOf(from, vx, vy), {from, static_cast<std::int16_t>(vx), static_cast<std::int16_t>(vy)});
    };
    const auto prefetch = [&](const Reached& landed, bool first) {
        const long long from = setOutFrom(landed);
        if (first) {
            __builtin_prefetch(&kinds[landed.cell]);
            if (from >= 0)
                __builtin_prefetch(&cells_[static_cast<std::size_t>(from)]);
        } else if (from >= 0) {
            const Cell& cell = cells_[static_cast<std::size_t>(from)];
            const int vx = std::clamp<int>(landed.vx, -cell.minusX, cell.plusX);
            const int vy = std::clamp<int>(landed.vy, -cell.minusY, cell.plusY);
            __builtin_prefetch(above_.data() + cell.Index(vx, vy));
        }
    };
    try {
        return SpreadInLayers<Reached>(budget, claim, seed, spread, prefetch);
    } catch (const TooFarApart&) {
        return false;
    }
}

} // namespace route
