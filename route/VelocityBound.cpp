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

    // A state by its cell's coordinates, so that no move back needs a division.
    struct Reached {
        std::uint16_t x, y;
        std::int16_t vx, vy;
        std::uint32_t Cell(int width) const
        {
            return static_cast<std::uint32_t>(y - 1) * static_cast<std::uint32_t>(width) + x - 1u;
        }
    };
    const auto every = [&](const Reached& at, const auto& reach) {
        const Cell& cell = cells_[at.Cell(width_)];
        for (int vx = -cell.minusX; vx <= cell.plusX; ++vx)
            for (int vy = -cell.minusY; vy <= cell.plusY; ++vy)
                reach(cell.Index(vx, vy), {at.x, at.y, static_cast<std::int16_t>(vx), static_cast<std::int16_t>(vy)});
    };
    // The cell a move that lands there sets out from: back by the landing's velocity; false off the map.
    const auto setOutFrom = [&](const Reached& landed, Reached& from) {
        const int x = landed.x - landed.vx;
        const int y = landed.y - landed.vy;
        if (x < 1 || y < 1 || x > width_ || y > height_)
            return false;
        from.x = static_cast<std::uint16_t>(x);
        from.y = static_cast<std::uint16_t>(y);
        return true;
    };
    struct TooFarApart {};
    const auto claim = [&](std::size_t number, const Reached& state, std::uint16_t layer) {
        std::uint8_t& above = above_[number];
        if (above != NotReached)
            return false;
        const std::uint32_t at = state.Cell(width_);
        Cell& cell = cells_[at];
        cell.base = std::min(cell.base, layer); // the first of its states reached, as layers rise
        if (layer - cell.base >= NotReached)
            throw TooFarApart{};
        above = static_cast<std::uint8_t>(layer - cell.base);
        if (state.vx == 0 && state.vy == 0 && (kinds[at] & Stands) != 0)
            cell.rest = layer;
        return true;
    };
    const auto seed = [&](const auto& reach) {
        for (int y = 1; y <= height_; ++y)
            for (int x = 1; x <= width_; ++x)
                if (track.At(x, y) == map::Goal)
                    every({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0, 0}, reach);
    };
    const auto spread = [&](const Reached landed, std::uint16_t layer, const auto& reach) {
        const std::uint8_t kind = kinds[landed.Cell(width_)];
        // A stop here leaves the drive at rest here, whatever it was going at.
        if (landed.vx == 0 && landed.vy == 0 && (kind & Stands) != 0)
            every(landed, reach);
        if ((kind & Landable) == 0)
            return;
        // A move that lands here sets out from back by the landing's velocity, at a velocity one step
        // from it on each axis. Where no drive stands (a wall, say) a state is reached too, but never
        // spread from.
        Reached from{};
        if (!setOutFrom(landed, from))
            return;
        const Cell& cell = cells_[from.Cell(width_)];
        // Where a drive that sets out from there could stop in a layer before this one, its stop reaches
        // every state there in this layer at the latest: none needs looking at.
        if (cell.rest < layer)
            return;
        for (int vx = std::max(landed.vx - 1, -static_cast<int>(cell.minusX));
             vx <= std::min(landed.vx + 1, static_cast<int>(cell.plusX)); ++vx)
            for (int vy = std::max(landed.vy - 1, -static_cast<int>(cell.minusY));
                 vy <= std::min(landed.vy + 1, static_cast<int>(cell.plusY)); ++vy)
                reach(cell.Index(vx, vy),
                      {from.x, from.y, static_cast<std::int16_t>(vx), static_cast<std::int16_t>(vy)});
    };
    const auto prefetch = [&](const Reached& landed, bool first) {
        Reached from{};
        const bool onMap = setOutFrom(landed, from);
        if (first) {
            __builtin_prefetch(&kinds[landed.Cell(width_)]);
            if (onMap)
                __builtin_prefetch(&cells_[from.Cell(width_)]);
        } else if (onMap) {
            const Cell& cell = cells_[from.Cell(width_)];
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
