#include "route/LowerBounds.h"

#include <algorithm>
#include <climits>

#include "map/MapChars.h"
#include "route/AxisReach.h"
#include "route/SpeedField.h"

namespace route {
namespace {

// The states the bound that knows the whole velocity may number, by cell of the map: on the largest map
// at most 240 MiB, and up to 5-7 s on one core while the other looks for a route. Beyond, it would leave
// the search too little of a 10 s budget.
constexpr std::size_t MostVelocityStatesPerCell = 240;
// The steps an axis's bound may take, by cell of the map: a few seconds on the largest map at most.
constexpr std::size_t MostAxisWorkPerCell = 128;

// Whether the field keeps the speeds across the axis low: over the cells a move lands on, it allows
// at most this many velocities across on average (open ground on the largest map allows 45 across its
// rows, and 181 along them). Only there do the corridors along the axis make a drive stop, or slow
// down, to turn often enough for the axis's bound to pay.
constexpr std::size_t MostVelocitiesAcross = 12;
bool NarrowAcross(const Track& track, const SpeedField& speeds, Axis axis)
{
    std::size_t allowed = 0;
    std::size_t landable = 0;
    for (int y = 1; y <= track.Height(); ++y)
        for (int x = 1; x <= track.Width(); ++x) {
            const char c = track.At(x, y);
            if (!map::IsFree(c) && !map::IsGoal(c))
                continue;
            const CellSpeeds& s = speeds.At(x, y);
            allowed += 1u + (axis == Axis::X ? s.plusY + s.minusY : s.plusX + s.minusX);
            ++landable;
        }
    return allowed <= MostVelocitiesAcross * landable;
}

} // namespace

GoalBox GoalBoxOf(const Track& track)
{
    GoalBox box{LLONG_MAX, LLONG_MIN, LLONG_MAX, LLONG_MIN};
    for (int y = 1; y <= track.Height(); ++y) {
        for (int x = 1; x <= track.Width(); ++x) {
            if (track.At(x, y) == map::Goal) {
                box.x0 = std::min<long long>(box.x0, x);
                box.x1 = std::max<long long>(box.x1, x);
                box.y0 = std::min<long long>(box.y0, y);
                box.y1 = std::max<long long>(box.y1, y);
            }
        }
    }
    return box;
}

// Whatever reaches the box at t reaches it at t + 1 (drop, then stand still), so the first t found is
// the bound. A stop keeps the bound (a drop at once reaches what the state at rest reaches), and a move
// lowers it by at most one (a drop after s moves from there reaches a part of what a drop after s + 1
// moves reaches from here).
int MovesToGoals(const GoalBox& goals, const State& s, int atLeast)
{
    for (long long t = std::max(atLeast, 1);; ++t)
        if (AxisReaches(s.x, s.vx, goals.x0, goals.x1, t) && AxisReaches(s.y, s.vy, goals.y0, goals.y1, t))
            return static_cast<int>(t);
}

LowerBound::LowerBound(const Track& track, const StateSpace& space, const Origin& origin, PlanBudget& budget)
    : LowerBound(track, SpeedField(track, space.MaxVx(), space.MaxVy(), origin, budget), origin, budget)
{
}

LowerBound::LowerBound(const Track& track, const SpeedField& speeds, PlanBudget& budget)
    : goals_(GoalBoxOf(track)), jumps_(track, speeds, budget)
{
}

LowerBound::LowerBound(const LowerBound& cells, const Track& track, const SpeedField& speeds, const Origin& origin,
                       PlanBudget& budget)
    : goals_(cells.goals_), jumps_(cells.jumps_)
{
    KnowTheVelocity(track, speeds, origin, budget);
}

LowerBound::LowerBound(const Track& track, const SpeedField& speeds, const Origin& origin, PlanBudget& budget)
    : LowerBound(track, speeds, budget)
{
    KnowTheVelocity(track, speeds, origin, budget);
}

void LowerBound::KnowTheVelocity(const Track& track, const SpeedField& speeds, const Origin& origin, PlanBudget& budget)
{
    const bool narrowAcrossX = NarrowAcross(track, speeds, Axis::X);
    const bool narrowAcrossY = NarrowAcross(track, speeds, Axis::Y);
    if (narrowAcrossX || narrowAcrossY)
        velocity_ = VelocityBound(track, speeds, origin, MostVelocityStatesPerCell * track.CellCount(), budget);
    if (velocity_.Known())
        return; // it knows all that the axes' bounds know
    const std::size_t mostWork = MostAxisWorkPerCell * track.CellCount();
    const auto alongOf = [&](Axis axis, bool narrow) {
        return narrow ? AxisBound(track, speeds, axis, origin, mostWork, budget) : AxisBound();
    };
    // One after the other: on a large map the other core looks for a route meanwhile.
    alongX_ = alongOf(Axis::X, narrowAcrossX);
    alongY_ = alongOf(Axis::Y, narrowAcrossY);
}

JumpBound::JumpBound(const JumpBound& other) : track_(other.track_), budget_(other.budget_), bytes_(other.bytes_)
{
    budget_.Take(bytes_);
    jumps_ = other.jumps_;
}

JumpBound::JumpBound(const Track& track, const SpeedField& speeds, PlanBudget& budget)
    : track_(track), budget_(budget), bytes_(track.CellCount() * sizeof(std::uint16_t))
{
    budget_.Take(bytes_);
    jumps_.assign(track.CellCount(), Unreachable);
    // By row, the next cell at or after each one; then two layers of cells, each at most the whole map.
    const std::size_t workBytes = (static_cast<std::size_t>(track.Width()) + 1) *
                                      static_cast<std::size_t>(track.Height()) * sizeof(std::uint32_t) +
                                  2 * track.CellCount() * sizeof(std::uint32_t);
    budget_.Take(workBytes);
    const std::optional<std::uint16_t> cut = Spread(speeds);
    budget_.Give(workBytes);
    if (cut) {
        // Stopped at the last layer: what is not reached yet is at least that far, not unreachable.
        for (std::uint16_t& jumps : jumps_)
            jumps = jumps == Unreachable ? *cut : jumps;
    }
}

std::optional<std::uint16_t> JumpBound::Spread(const SpeedField& speeds)
{
    const int width = track_.Width();
    const int height = track_.Height();
    // By row, the next cell at or after each one that has no layer yet; the one past the row's end never
    // gets one.
    const auto stride = static_cast<std::size_t>(width) + 1;
    std::vector<std::uint32_t> next(stride * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < next.size(); ++i)
        next[i] = static_cast<std::uint32_t>(i);
    const auto slot = [&](int x, int y) {
        return static_cast<std::size_t>(y - 1) * stride + static_cast<std::size_t>(x - 1);
    };
    const auto firstOpen = [&](std::size_t i) {
        std::size_t root = i;
        while (next[root] != root)
            root = next[root];
        while (next[i] != root) {
            const std::size_t up = next[i];
            next[i] = static_cast<std::uint32_t>(root);
            i = up;
        }
        return root;
    };

    std::vector<std::uint32_t> frontier; // by slot
    std::vector<std::uint32_t> grown;
    frontier.reserve(track_.CellCount());
    grown.reserve(track_.CellCount());
    for (int y = 1; y <= height; ++y) {
        for (int x = 1; x <= width; ++x) {
            if (track_.At(x, y) == map::Goal) {
                jumps_[track_.CellIndex(x, y)] = 0;
                next[slot(x, y)] = static_cast<std::uint32_t>(slot(x, y) + 1);
                frontier.push_back(static_cast<std::uint32_t>(slot(x, y)));
            }
        }
    }
    for (std::uint16_t layer = 1; !frontier.empty(); ++layer) {
        if (layer == Unreachable)
            return layer - 1;
        grown.clear();
        for (const std::uint32_t landed : frontier) {
            const int lx = static_cast<int>(landed % stride) + 1;
            const int ly = static_cast<int>(landed / stride) + 1;
            // The cells a move that lands there sets out from: back by the landing's own velocity.
            const CellSpeeds& s = speeds.At(lx, ly);
            const int x0 = std::max(1, lx - s.plusX);
            const int x1 = std::min(width, lx + s.minusX);
            const int y0 = std::max(1, ly - s.plusY);
            const int y1 = std::min(height, ly + s.minusY);
            for (int y = y0; y <= y1; ++y) {
                const std::size_t rowStart = slot(1, y);
                for (std::size_t i = firstOpen(slot(x0, y)); i - rowStart < static_cast<std::size_t>(x1);
                     i = firstOpen(i + 1)) {
                    const int x = static_cast<int>(i - rowStart) + 1;
                    jumps_[track_.CellIndex(x, y)] = layer;
                    next[i] = static_cast<std::uint32_t>(i + 1);
                    // Only a free cell is landed on on the way; any other cell is where a route may set out.
                    if (map::IsFree(track_.At(x, y)))
                        grown.push_back(static_cast<std::uint32_t>(i));
                }
            }
            budget_.Tick();
        }
        frontier.swap(grown);
    }
    return std::nullopt;
}

JumpBound::~JumpBound()
{
    budget_.Give(bytes_);
}

int JumpBound::At(long long x, long long y) const
{
    if (!map::IsInsideMap(x, y, track_.Width(), track_.Height()))
        return 1; // a drive beyond the edge needs a move to land, and nothing more is known
    return jumps_[track_.CellIndex(static_cast<int>(x), static_cast<int>(y))];
}

} // namespace route
