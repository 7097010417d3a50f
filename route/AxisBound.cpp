#include "route/AxisBound.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

#include "map/MapChars.h"
#include "route/LayeredSpread.h"

namespace route {

// By column along the axis, by velocity along it, one bit for each cell across: whether a move that
// sets out from there and lands at that velocity has been looked at. A column's velocities run one
// beyond its fastest cell's either way, as a move may speed up by one.
struct AxisBound::SetOut {
    using Word = std::uint64_t;
    static constexpr int Bits = 64;

    SetOut(std::vector<int> fastestOf, int acrossSpan)
        : words((acrossSpan + Bits - 1) / Bits), fastest(std::move(fastestOf)), firstRow(fastest.size())
    {
        std::size_t rows = 0;
        for (std::size_t a = 0; a < fastest.size(); ++a) {
            firstRow[a] = rows;
            rows += 2 * static_cast<std::size_t>(fastest[a]) + 1;
        }
        bits.assign(rows * static_cast<std::size_t>(words), 0);
    }
    static std::size_t Bytes(const std::vector<int>& fastest, int acrossSpan)
    {
        std::size_t rows = 0;
        for (const int f : fastest)
            rows += 2 * static_cast<std::size_t>(f) + 1;
        return rows * static_cast<std::size_t>((acrossSpan + Bits - 1) / Bits) * sizeof(Word);
    }
    Word* Row(int a, int v)
    {
        const auto i = static_cast<std::size_t>(a - 1);
        return bits.data() + (firstRow[i] + static_cast<std::size_t>(v + fastest[i])) * static_cast<std::size_t>(words);
    }

    int words;
    std::vector<int> fastest; // by column - 1
    std::vector<std::size_t> firstRow;
    std::vector<Word> bits;
};

AxisBound::AxisBound(const Track& track, const SpeedField& speeds, Axis axis, const Origin& origin,
                     std::size_t mostWork, PlanBudget& budget)
    : axis_(axis), alongSpan_(axis == Axis::X ? track.Width() : track.Height()),
      acrossSpan_(axis == Axis::X ? track.Height() : track.Width())
{
    const auto along = [axis](const CellSpeeds& s) {
        return axis == Axis::X ? std::pair(s.plusX, s.minusX) : std::pair(s.plusY, s.minusY);
    };
    // Each state is reached once, and each move that sets out from a cell is looked at once.
    std::size_t states = 0;
    std::vector<int> fastest(static_cast<std::size_t>(alongSpan_), 0);
    for (int y = 1; y <= track.Height(); ++y)
        for (int x = 1; x <= track.Width(); ++x) {
            const auto [plus, minus] = along(speeds.At(x, y));
            states += 1u + plus + minus;
            int& column = fastest[static_cast<std::size_t>((axis == Axis::X ? x : y) - 1)];
            column = std::max({column, plus + 1, minus + 1});
        }
    const std::size_t setOutBytes = SetOut::Bytes(fastest, acrossSpan_);
    const std::size_t bytes =
        track.CellCount() * (sizeof(Cell) + sizeof(std::uint8_t)) + states * sizeof(std::uint16_t) + setOutBytes;
    if (states + setOutBytes / sizeof(SetOut::Word) > mostWork || states > UINT32_MAX || !budget.TryTake(bytes))
        return;
    charge_ = BudgetCharge(budget, bytes);
    cells_.resize(track.CellCount());
    std::uint32_t next = 0;
    for (int a = 1; a <= alongSpan_; ++a)
        for (int b = 1; b <= acrossSpan_; ++b) {
            Cell& cell = cells_[static_cast<std::size_t>(a - 1) * static_cast<std::size_t>(acrossSpan_) +
                                static_cast<std::size_t>(b - 1)];
            std::tie(cell.plus, cell.minus) = along(axis == Axis::X ? speeds.At(a, b) : speeds.At(b, a));
            cell.zero = next + cell.minus;
            next += 1u + cell.plus + cell.minus;
        }
    lines_.assign(states, Unreachable);
    SetOut setOut(std::move(fastest), acrossSpan_);
    Spread(track, speeds, origin, setOut, budget);
    // What the cells are, and the moves looked at, are needed only while spreading.
    const std::size_t spreading = track.CellCount() * sizeof(std::uint8_t) + setOutBytes;
    charge_.Give(spreading);
}

void AxisBound::Spread(const Track& track, const SpeedField& speeds, const Origin& origin, SetOut& setOut,
                       PlanBudget& budget)
{
    const bool alongX = axis_ == Axis::X;
    const auto cellOf = [&](int a, int b) {
        return static_cast<std::uint32_t>(static_cast<std::size_t>(a - 1) * static_cast<std::size_t>(acrossSpan_) +
                                          static_cast<std::size_t>(b - 1));
    };
    std::vector<std::uint8_t> kinds(cells_.size());
    for (int a = 1; a <= alongSpan_; ++a)
        for (int b = 1; b <= acrossSpan_; ++b) {
            kinds[cellOf(a, b)] = alongX ? KindOf(track, a, b, origin) : KindOf(track, b, a, origin);
        }

    struct Reached {
        std::uint32_t cell;
        int v;
    };
    const auto numberOf = [&](std::uint32_t cell, int v) {
        return static_cast<std::size_t>(static_cast<long long>(cells_[cell].zero) + v);
    };
    // The cell a landing is on, (along, across).
    const auto landingOf = [&](const Reached& landed) {
        return std::pair(static_cast<int>(landed.cell / static_cast<std::uint32_t>(acrossSpan_)) + 1,
                         static_cast<int>(landed.cell % static_cast<std::uint32_t>(acrossSpan_)) + 1);
    };
    const auto seed = [&](const auto& reach) {
        for (int a = 1; a <= alongSpan_; ++a)
            for (int b = 1; b <= acrossSpan_; ++b)
                if (track.At(alongX ? a : b, alongX ? b : a) == map::Goal) {
                    const std::uint32_t cell = cellOf(a, b);
                    for (int v = -cells_[cell].minus; v <= cells_[cell].plus; ++v)
                        reach(numberOf(cell, v), {cell, v});
                }
    };
    const auto spread = [&](const Reached landed, std::uint16_t, const auto& reach) {
        const Cell& at = cells_[landed.cell];
        // A stop here leaves the drive at rest here, whatever it was going at.
        if (landed.v == 0 && (kinds[landed.cell] & Stands) != 0)
            for (int v = -at.minus; v <= at.plus; ++v)
                reach(numberOf(landed.cell, v), {landed.cell, v});
        if ((kinds[landed.cell] & Landable) == 0)
            return;
        // A move that lands here at `v` sets out from back by the landing's velocity, from any cell
        // across that the field allows; each such cell and `v` is looked at once, the first time.
        const auto [la, lb] = landingOf(landed);
        const int a = la - landed.v;
        if (a < 1 || a > alongSpan_ || std::abs(landed.v) > setOut.fastest[a - 1])
            return;
        const CellSpeeds& s = alongX ? speeds.At(la, lb) : speeds.At(lb, la);
        const int b0 = std::max(1, lb - (alongX ? s.plusY : s.plusX)) - 1;
        const int b1 = std::min(acrossSpan_, lb + (alongX ? s.minusY : s.minusX)) - 1;
        SetOut::Word* row = setOut.Row(a, landed.v);
        for (int word = b0 / SetOut::Bits; word <= b1 / SetOut::Bits; ++word) {
            const int low = std::max(b0, word * SetOut::Bits) % SetOut::Bits;
            const int high = std::min(b1, word * SetOut::Bits + SetOut::Bits - 1) % SetOut::Bits;
            const SetOut::Word mask = (~SetOut::Word{0} >> (SetOut::Bits - 1 - high)) & (~SetOut::Word{0} << low);
            SetOut::Word fresh = mask & ~row[word];
            row[word] |= mask;
            for (; fresh != 0; fresh &= fresh - 1) {
                // At a velocity one step from `v` along the axis. Where no drive stands (a wall, say) a
                // state is reached too, but never spread from.
                const std::uint32_t cell = cellOf(a, word * SetOut::Bits + std::countr_zero(fresh) + 1);
                const Cell& from = cells_[cell];
                for (int v = std::max(landed.v - 1, -static_cast<int>(from.minus));
                     v <= std::min(landed.v + 1, static_cast<int>(from.plus)); ++v)
                    reach(numberOf(cell, v), {cell, v});
            }
        }
    };
    const auto prefetch = [&](const Reached& landed, bool first) {
        const auto [la, lb] = landingOf(landed);
        const int a = la - landed.v;
        if (first) {
            __builtin_prefetch(&cells_[landed.cell]);
            __builtin_prefetch(&kinds[landed.cell]);
            __builtin_prefetch(alongX ? &speeds.At(la, lb) : &speeds.At(lb, la));
            if (a >= 1 && a <= alongSpan_ && std::abs(landed.v) <= setOut.fastest[a - 1]) {
                __builtin_prefetch(setOut.Row(a, landed.v) + (lb - 1) / SetOut::Bits);
                __builtin_prefetch(&cells_[cellOf(a, lb)]);
            }
        } else if (a >= 1 && a <= alongSpan_) {
            const long long number = static_cast<long long>(cells_[cellOf(a, lb)].zero) + landed.v;
            if (number >= 0 && static_cast<std::size_t>(number) < lines_.size())
                __builtin_prefetch(lines_.data() + number);
        }
    };
    const auto claim = [&](std::size_t number, const Reached&, std::uint16_t layer) {
        if (lines_[number] != Unreachable)
            return false;
        lines_[number] = layer;
        return true;
    };
    if (!SpreadInLayers<Reached>(budget, claim, seed, spread, prefetch)) {
        // Out of layers: what is not reached yet is at least that far, not unreachable.
        std::replace(lines_.begin(), lines_.end(), Unreachable, static_cast<std::uint16_t>(Unreachable - 1));
    }
}

} // namespace route
