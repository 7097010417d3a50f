#include "route/SpeedField.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <future>

#include "map/MapChars.h"

namespace route {
namespace {

using Word = std::uint64_t;
constexpr int WordBits = 64;
// The level masks of the widest axis of the largest map take about 12 MiB; far more means a drive that
// sets out faster than any map allows, for which the field is not worth its memory.
constexpr std::size_t MostMaskBytes = std::size_t{128} << 20;
// Up to this many cells a second thread costs more than it saves.
constexpr std::size_t SideBySideCells = std::size_t{1} << 16;

// The cells of one axis as bit sets: `lines` lines along the axis the speed is measured on (columns for
// speeds along x), each a set of `span` bits across it (the rows).
struct Lines {
    int lines = 0;
    int span = 0;
    int words = 0;
    std::vector<Word> landable; // free or a goal: where a move may land
    std::vector<Word> free;     // where a drive lands and goes on
    // By line, by window: the cells whose landing before lies within 2^j - 1 bits across of their own.
    int windows = 0;
    std::vector<Word> byWindow;
    std::vector<int> widest; // by line: the widest window of its cells (-1: no cell)

    Word* Line(std::vector<Word>& sets, int line) { return sets.data() + static_cast<std::size_t>(line) * words; }
    const Word* Line(const std::vector<Word>& sets, int line) const
    {
        return sets.data() + static_cast<std::size_t>(line) * words;
    }
    Word* Window(int line, int j)
    {
        return byWindow.data() + (static_cast<std::size_t>(line) * windows + static_cast<std::size_t>(j)) * words;
    }
    const Word* Window(int line, int j) const
    {
        return byWindow.data() + (static_cast<std::size_t>(line) * windows + static_cast<std::size_t>(j)) * words;
    }
};

void Set(Word* set, int bit)
{
    set[bit / WordBits] |= Word{1} << (bit % WordBits);
}

// The window class that holds a radius: the least j with 2^j - 1 >= radius.
int WindowOf(int radius)
{
    int j = 0;
    while ((1 << j) - 1 < radius)
        ++j;
    return j;
}

// `set` grown by `shift` bits both ways, within `words` words; then what of it lies in `window` is
// added to `found`.
void WidenAndCollect(Word* set, Word* scratch, int words, int shift, const Word* window, Word* found)
{
    if (shift < WordBits) {
        // Within a word and its neighbours, whose bits before this widening are kept as it goes.
        Word before = 0;
        for (int i = 0; i < words; ++i) {
            const Word word = set[i];
            const Word after = i + 1 < words ? set[i + 1] : 0;
            set[i] = word | word << shift | before >> (WordBits - shift) | word >> shift | after << (WordBits - shift);
            found[i] |= set[i] & window[i];
            before = word;
        }
        return;
    }
    std::copy(set, set + words, scratch);
    const int whole = shift / WordBits;
    const int part = shift % WordBits;
    for (int i = 0; i < words; ++i) {
        Word up = 0;
        Word down = 0;
        if (i - whole >= 0) {
            up = scratch[i - whole] << part;
            if (part != 0 && i - whole - 1 >= 0)
                up |= scratch[i - whole - 1] >> (WordBits - part);
        }
        if (i + whole < words) {
            down = scratch[i + whole] >> part;
            if (part != 0 && i + whole + 1 < words)
                down |= scratch[i + whole + 1] << (WordBits - part);
        }
        set[i] |= up | down;
        found[i] |= set[i] & window[i];
    }
}

struct Floor {
    int line, bit, speed;
};

// The fastest landing on each cell of `g` in one direction along the lines (+1: towards higher lines),
// by line * span + bit: the least solution of the conditions above.
std::vector<std::uint16_t> Fastest(const Lines& g, int top, int direction, const std::vector<Floor>& floors,
                                   PlanBudget& budget)
{
    const int words = g.words;
    const std::size_t lineWords = static_cast<std::size_t>(g.lines) * static_cast<std::size_t>(words);
    // Level k (from 2): the cells a drive may land on at a speed of k or more, one direction (any
    // landable cell at 1).
    const int levels = std::max(0, top - 1);
    // One block, so that it goes back to the system whole; a line's levels side by side.
    std::vector<Word> at(static_cast<std::size_t>(levels) * lineWords, 0);
    const auto level = [&](int k, int line) {
        return at.data() +
               (static_cast<std::size_t>(line) * static_cast<std::size_t>(levels) + static_cast<std::size_t>(k - 2)) *
                   static_cast<std::size_t>(words);
    };
    const auto reached = [&](int k, int line) { return k <= 1 ? g.Line(g.landable, line) : level(k, line); };
    // By line: the fastest level that holds any of its cells (1: none above the landable cells); the
    // levels above it need no look.
    std::vector<int> fastestLevel(static_cast<std::size_t>(g.lines), 1);
    for (const Floor& f : floors) {
        for (int k = 2; k <= std::min(f.speed, top); ++k)
            Set(level(k, f.line), f.bit);
        int& highest = fastestLevel[static_cast<std::size_t>(f.line)];
        highest = std::max(highest, std::min(f.speed, top));
    }

    std::vector<Word> grown(static_cast<std::size_t>(words));
    std::vector<Word> scratch(static_cast<std::size_t>(words));
    std::vector<Word> fresh(static_cast<std::size_t>(words));
    // A line's speeds depend only on lines behind it along the direction, so one pass in that order
    // settles every line once.
    for (int n = 0; n < g.lines; ++n) {
        const int line = direction > 0 ? n : g.lines - 1 - n;
        const Word* landable = g.Line(g.landable, line);
        int& highest = fastestLevel[static_cast<std::size_t>(line)];
        for (int k = 2; k <= top; ++k) {
            const int from = line - direction * k;
            if (from < 0 || from >= g.lines)
                break;
            if (k - 1 > fastestLevel[static_cast<std::size_t>(from)])
                continue; // nothing there lands fast enough
            Word* here = level(k, line);
            const Word* before = reached(k - 1, from);
            const Word* freeBefore = g.Line(g.free, from);
            bool open = false;
            bool any = false;
            for (int i = 0; i < words; ++i) {
                open = open || (landable[i] & ~here[i]) != 0;
                grown[static_cast<std::size_t>(i)] = before[i] & freeBefore[i];
                any = any || grown[static_cast<std::size_t>(i)] != 0;
            }
            if (!open || !any)
                continue;
            const Word* nearest = g.Window(line, 0);
            for (int i = 0; i < words; ++i)
                fresh[static_cast<std::size_t>(i)] = grown[static_cast<std::size_t>(i)] & nearest[i];
            for (int j = 1; j <= g.widest[static_cast<std::size_t>(line)]; ++j)
                WidenAndCollect(grown.data(), scratch.data(), words, 1 << (j - 1), g.Window(line, j), fresh.data());
            bool found = false;
            for (int i = 0; i < words; ++i) {
                fresh[static_cast<std::size_t>(i)] &= landable[i] & ~here[i];
                found = found || fresh[static_cast<std::size_t>(i)] != 0;
            }
            if (!found)
                continue;
            for (int i = 0; i < words; ++i)
                here[i] |= fresh[static_cast<std::size_t>(i)];
            highest = std::max(highest, k);
        }
        // Whatever lands at a speed lands within every slower one's reach: the levels nest.
        for (int k = highest; k > 2; --k) {
            const Word* faster = level(k, line);
            Word* slower = level(k - 1, line);
            for (int i = 0; i < words; ++i)
                slower[i] |= faster[i];
        }
        budget.Tick();
    }

    std::vector<std::uint16_t> fastest(static_cast<std::size_t>(g.lines) * static_cast<std::size_t>(g.span), 0);
    for (int line = 0; line < g.lines; ++line) {
        std::uint16_t* speeds = fastest.data() + static_cast<std::size_t>(line) * static_cast<std::size_t>(g.span);
        const Word* landable = g.Line(g.landable, line);
        for (int i = 0; i < words; ++i) {
            // From the fastest level down: a cell's speed is the first level that holds it.
            Word open = landable[i];
            for (int k = fastestLevel[static_cast<std::size_t>(line)]; k >= 1 && open != 0; --k) {
                Word found = reached(k, line)[i] & open;
                open &= ~found;
                for (; found != 0; found &= found - 1)
                    speeds[i * WordBits + std::countr_zero(found)] = static_cast<std::uint16_t>(k);
            }
        }
    }
    return fastest;
}

} // namespace

SpeedField::SpeedField(const Track& track, int maxVx, int maxVy, const Origin& origin, PlanBudget& budget)
    : width_(track.Width()), bytes_(track.CellCount() * (sizeof(CellSpeeds) + 1)), budget_(budget)
{
    budget_.Take(bytes_);
    speeds_.assign(track.CellCount(), CellSpeeds{});
    const int width = track.Width();
    const int height = track.Height();
    const auto cell = [&](int x, int y) { return static_cast<std::size_t>(track.CellIndex(x, y)); };
    // By cell: 0 where no move lands, 1 on a goal, 2 on a free cell; read far more often than the map.
    std::vector<std::uint8_t> kinds(track.CellCount(), 0);
    for (int y = 1; y <= height; ++y)
        for (int x = 1; x <= width; ++x)
            kinds[cell(x, y)] = map::IsFree(track.At(x, y)) ? 2 : map::IsGoal(track.At(x, y)) ? 1 : 0;
    const auto landable = [&](int x, int y) { return kinds[cell(x, y)] != 0; };

    // Until an axis is worked out, every landing as fast as the state space allows.
    for (int y = 1; y <= height; ++y)
        for (int x = 1; x <= width; ++x)
            if (landable(x, y))
                speeds_[cell(x, y)] = {static_cast<std::uint16_t>(maxVx), static_cast<std::uint16_t>(maxVx),
                                       static_cast<std::uint16_t>(maxVy), static_cast<std::uint16_t>(maxVy)};
    const std::size_t maskBytes = (static_cast<std::size_t>(std::max(0, maxVx - 1)) * width * ((height + 63) / 64) +
                                   static_cast<std::size_t>(std::max(0, maxVy - 1)) * height * ((width + 63) / 64)) *
                                  sizeof(Word);
    if (maskBytes > MostMaskBytes)
        return;

    // The first landings out of the origin, at the speeds they land with.
    std::vector<Floor> plusX, minusX, plusY, minusY;
    for (int ax = -1; ax <= 1; ++ax) {
        for (int ay = -1; ay <= 1; ++ay) {
            const long long vx = origin.vx + ax;
            const long long vy = origin.vy + ay;
            const long long x = origin.x + vx;
            const long long y = origin.y + vy;
            if (!map::IsInsideMap(x, y, width, height) || !landable(static_cast<int>(x), static_cast<int>(y)))
                continue;
            const int cx = static_cast<int>(x) - 1;
            const int cy = static_cast<int>(y) - 1;
            (vx > 0 ? plusX : minusX).push_back({cx, cy, static_cast<int>(std::llabs(vx))});
            (vy > 0 ? plusY : minusY).push_back({cy, cx, static_cast<int>(std::llabs(vy))});
        }
    }

    // The map as lines of one axis; `across(x, y)`: the radius of the window across for that cell.
    const auto windowsOf = [&](bool alongX, const auto& across) {
        int widest = 0;
        for (int y = 1; y <= height; ++y)
            for (int x = 1; x <= width; ++x)
                widest = std::max(widest, landable(x, y) ? across(x, y) : 0);
        return WindowOf(std::min(widest, alongX ? height : width)) + 1;
    };
    const auto linesOf = [&](bool alongX, const auto& across, int windows) {
        Lines g;
        g.lines = alongX ? width : height;
        g.span = alongX ? height : width;
        g.words = (g.span + WordBits - 1) / WordBits;
        g.windows = windows;
        const std::size_t size = static_cast<std::size_t>(g.lines) * static_cast<std::size_t>(g.words);
        g.landable.assign(size, 0);
        g.free.assign(size, 0);
        g.byWindow.assign(size * static_cast<std::size_t>(g.windows), 0);
        g.widest.assign(static_cast<std::size_t>(g.lines), -1);
        for (int y = 1; y <= height; ++y) {
            for (int x = 1; x <= width; ++x) {
                if (!landable(x, y))
                    continue;
                const int line = alongX ? x - 1 : y - 1;
                const int bit = alongX ? y - 1 : x - 1;
                Set(g.Line(g.landable, line), bit);
                if (kinds[cell(x, y)] == 2)
                    Set(g.Line(g.free, line), bit);
                const int window = WindowOf(std::min(across(x, y), g.span));
                Set(g.Window(line, window), bit);
                g.widest[static_cast<std::size_t>(line)] = std::max(g.widest[static_cast<std::size_t>(line)], window);
            }
        }
        return g;
    };
    // What one axis holds at once: its bit sets, the level masks of one direction (of both side by side)
    // and the speeds found in both directions.
    const auto charged = [&](bool alongX, int windows, int top, bool sideBySide) {
        const std::size_t lines = alongX ? width : height;
        const std::size_t words = ((alongX ? height : width) + WordBits - 1) / WordBits;
        const std::size_t levels = static_cast<std::size_t>(std::max(0, top - 1)) * (sideBySide ? 2 : 1);
        const std::size_t sets = lines * words * (2 + static_cast<std::size_t>(windows) + levels);
        return sets * sizeof(Word) + 2 * track.CellCount() * sizeof(std::uint16_t);
    };
    const auto solve = [&](bool alongX, const auto& across) {
        const int windows = windowsOf(alongX, across);
        const int top = alongX ? maxVx : maxVy;
        // The field only sharpens the bound: short of memory, one direction at a time, or the axis as it
        // is, rather than no search at all.
        bool sideBySide = track.CellCount() > SideBySideCells;
        std::size_t bytes = charged(alongX, windows, top, sideBySide);
        if (!budget_.TryTake(bytes)) {
            sideBySide = false;
            bytes = charged(alongX, windows, top, false);
            if (!budget_.TryTake(bytes))
                return;
        }
        {
            const Lines g = linesOf(alongX, across, windows);
            // On a large map the two directions are worked out side by side, one on each core.
            std::future<std::vector<std::uint16_t>> minusSoon;
            if (sideBySide)
                minusSoon = std::async(std::launch::async,
                                       [&] { return Fastest(g, top, -1, alongX ? minusX : minusY, budget_); });
            const std::vector<std::uint16_t> plus = Fastest(g, top, +1, alongX ? plusX : plusY, budget_);
            const std::vector<std::uint16_t> minus =
                sideBySide ? minusSoon.get() : Fastest(g, top, -1, alongX ? minusX : minusY, budget_);
            for (int y = 1; y <= height; ++y) {
                for (int x = 1; x <= width; ++x) {
                    const std::size_t line = static_cast<std::size_t>(alongX ? x - 1 : y - 1);
                    const std::size_t bit = static_cast<std::size_t>(alongX ? y - 1 : x - 1);
                    const std::size_t i = line * static_cast<std::size_t>(g.span) + bit;
                    CellSpeeds& speeds = speeds_[cell(x, y)];
                    (alongX ? speeds.plusX : speeds.plusY) = plus[i];
                    (alongX ? speeds.minusX : speeds.minusY) = minus[i];
                }
            }
        }
        budget_.Give(bytes);
    };
    // The landing before lies within the other axis's speed at this landing; first the map's top speed.
    const auto acrossY = [&](int x, int y) {
        const CellSpeeds& s = speeds_[cell(x, y)];
        return static_cast<int>(std::max(s.plusY, s.minusY));
    };
    const auto acrossX = [&](int x, int y) {
        const CellSpeeds& s = speeds_[cell(x, y)];
        return static_cast<int>(std::max(s.plusX, s.minusX));
    };
    // Whether some cell's window across is narrower than the top speed's, which the first round used:
    // if none is, a second round would find the same speeds.
    const auto narrower = [&](bool alongX, const auto& across) {
        const int top = WindowOf(std::min(alongX ? maxVy : maxVx, alongX ? height : width));
        for (int y = 1; y <= height; ++y)
            for (int x = 1; x <= width; ++x)
                if (landable(x, y) && WindowOf(std::min(across(x, y), alongX ? height : width)) < top)
                    return true;
        return false;
    };
    solve(true, [&](int, int) { return maxVy; });
    solve(false, [&](int, int) { return maxVx; });
    if (narrower(true, acrossY))
        solve(true, acrossY);
    if (narrower(false, acrossX))
        solve(false, acrossX);
}

SpeedField::~SpeedField()
{
    budget_.Give(bytes_);
}

} // namespace route
