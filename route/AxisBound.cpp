#include "route/AxisBound.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

#include "map/MapChars.h"

namespace route {
namespace {

// What a cell is to the relaxed drive.
constexpr std::uint8_t Stands = 1;   // a drive may stand there and move on: a free cell, or the origin
constexpr std::uint8_t Landable = 2; // a move may land there: a free cell or a goal

} // namespace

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
    budget_ = &budget;
    bytes_ = bytes;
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
    Spread(track, speeds, origin, setOut);
    // What the cells are, and the moves looked at, are needed only while spreading.
    const std::size_t spreading = track.CellCount() * sizeof(std::uint8_t) + setOutBytes;
    budget_->Give(spreading);
    bytes_ -= spreading;
}

void AxisBound::Spread(const Track& track, const SpeedField& speeds, const Origin& origin, SetOut& setOut)
{
    const bool alongX = axis_ == Axis::X;
    const auto cellOf = [&](int a, int b) {
        return static_cast<std::uint32_t>(static_cast<std::size_t>(a - 1) * static_cast<std::size_t>(acrossSpan_) +
                                          static_cast<std::size_t>(b - 1));
    };
    std::vector<std::uint8_t> kinds(cells_.size());
    for (int a = 1; a <= alongSpan_; ++a)
        for (int b = 1; b <= acrossSpan_; ++b) {
            const int x = alongX ? a : b;
            const int y = alongX ? b : a;
            const char c = track.At(x, y);
            const bool free = map::IsFree(c);
            kinds[cellOf(a, b)] = static_cast<std::uint8_t>((free || (x == origin.x && y == origin.y) ? Stands : 0) |
                                                            (free || map::IsGoal(c) ? Landable : 0));
        }

    struct Reached {
        std::uint32_t cell;
        int v;
    };
    // The layer being spread from, and the next one; charged as they grow.
    BudgetVector<Reached> layers[2] = {BudgetVector<Reached>(*budget_), BudgetVector<Reached>(*budget_)};
    std::uint16_t layer = 0;
    const auto reach = [&](std::uint32_t cell, int v, BudgetVector<Reached>& into) __attribute__((always_inline))
    {
        std::uint16_t& lines = lines_[static_cast<std::size_t>(static_cast<long long>(cells_[cell].zero) + v)];
        if (lines != Unreachable)
            return;
        lines = layer;
        into.push_back({cell, v});
    };
    // The cell a landing is on, (along, across).
    const auto landingOf = [&](const Reached& landed) {
        return std::pair(static_cast<int>(landed.cell / static_cast<std::uint32_t>(acrossSpan_)) + 1,
                         static_cast<int>(landed.cell % static_cast<std::uint32_t>(acrossSpan_)) + 1);
    };
    // What the landings further on in the layer are going to read, asked for ahead of them, so that the
    // look-ups of several landings wait for memory together: first the cells, then the states that
    // the cells number.
    constexpr std::size_t Ahead = 8;
    const auto prefetchCells = [&](const Reached& landed) {
        const auto [la, lb] = landingOf(landed);
        __builtin_prefetch(&cells_[landed.cell]);
        __builtin_prefetch(&kinds[landed.cell]);
        __builtin_prefetch(alongX ? &speeds.At(la, lb) : &speeds.At(lb, la));
        const int a = la - landed.v;
        if (a >= 1 && a <= alongSpan_ && std::abs(landed.v) <= setOut.fastest[a - 1]) {
            __builtin_prefetch(setOut.Row(a, landed.v) + (lb - 1) / SetOut::Bits);
            __builtin_prefetch(&cells_[cellOf(a, lb)]);
        }
    };
    const auto prefetchStates = [&](const Reached& landed) {
        const auto [la, lb] = landingOf(landed);
        const int a = la - landed.v;
        if (a < 1 || a > alongSpan_)
            return;
        const long long state = static_cast<long long>(cells_[cellOf(a, lb)].zero) + landed.v;
        if (state >= 0 && static_cast<std::size_t>(state) < lines_.size())
            __builtin_prefetch(lines_.data() + state);
    };
    for (int a = 1; a <= alongSpan_; ++a)
        for (int b = 1; b <= acrossSpan_; ++b)
            if (track.At(alongX ? a : b, alongX ? b : a) == map::Goal) {
                const std::uint32_t cell = cellOf(a, b);
                for (int v = -cells_[cell].minus; v <= cells_[cell].plus; ++v)
                    reach(cell, v, layers[0]);
            }
    while (!layers[layer % 2].empty()) {
        if (layer == Unreachable - 1) {
            // Out of layers: what is not reached yet is at least that far, not unreachable.
            std::replace(lines_.begin(), lines_.end(), Unreachable, layer);
            return;
        }
        BudgetVector<Reached>& frontier = layers[layer % 2];
        ++layer;
        BudgetVector<Reached>& grown = layers[layer % 2];
        grown.clear();
        for (std::size_t i = 0; i < frontier.size(); ++i) {
            if (i + 2 * Ahead < frontier.size())
                prefetchCells(frontier[i + 2 * Ahead]);
            if (i + Ahead < frontier.size())
                prefetchStates(frontier[i + Ahead]);
            const Reached landed = frontier[i];
            const Cell& at = cells_[landed.cell];
            // A stop here leaves the drive at rest here, whatever it was going at.
            if (landed.v == 0 && (kinds[landed.cell] & Stands) != 0)
                for (int v = -at.minus; v <= at.plus; ++v)
                    reach(landed.cell, v, grown);
            if ((kinds[landed.cell] & Landable) == 0)
                continue;
            // A move that lands here at `v` sets out from back by the landing's velocity, from any cell
            // across that the field allows; each such cell and `v` is looked at once, the first time.
            const auto [la, lb] = landingOf(landed);
            const int a = la - landed.v;
            if (a < 1 || a > alongSpan_ || std::abs(landed.v) > setOut.fastest[a - 1])
                continue;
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
                        reach(cell, v, grown);
                }
            }
            budget_->Tick();
        }
    }
}

AxisBound::~AxisBound()
{
    if (budget_)
        budget_->Give(bytes_);
}

AxisBound::AxisBound(AxisBound&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)), axis_(other.axis_),
      alongSpan_(other.alongSpan_), acrossSpan_(other.acrossSpan_), cells_(std::move(other.cells_)),
      lines_(std::move(other.lines_))
{
}

AxisBound& AxisBound::operator=(AxisBound&& other) noexcept
{
    if (this != &other) {
        if (budget_)
            budget_->Give(bytes_);
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        axis_ = other.axis_;
        alongSpan_ = other.alongSpan_;
        acrossSpan_ = other.acrossSpan_;
        cells_ = std::move(other.cells_);
        lines_ = std::move(other.lines_);
    }
    return *this;
}

} // namespace route
