#include "route/LowerBounds.h"

#include <algorithm>
#include <climits>

#include "map/MapChars.h"
#include "route/AxisReach.h"

namespace route {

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

JumpBound::JumpBound(const Track& track, int reachX, int reachY, PlanBudget& budget)
    : track_(track), budget_(budget), reachX_(reachX), reachY_(reachY),
      bytes_(track.CellCount() * (sizeof(std::uint16_t) + 2))
{
    budget_.Take(bytes_);
    jumps_.assign(track.CellCount(), Unreachable);
    std::vector<std::uint8_t> frontier(track.CellCount(), 0);
    std::vector<std::uint8_t> grown(track.CellCount(), 0);
    bool any = false;
    for (int y = 1; y <= track.Height(); ++y) {
        for (int x = 1; x <= track.Width(); ++x) {
            if (track.At(x, y) == map::Goal) {
                jumps_[track.CellIndex(x, y)] = 0;
                frontier[track.CellIndex(x, y)] = 1;
                any = true;
            }
        }
    }
    const std::size_t layers =
        std::max<std::size_t>(8, (std::size_t{1} << 24) / std::max<std::size_t>(1, track.CellCount()));
    std::uint16_t layer = 1;
    for (; any && layer < Unreachable - 1 && layer <= layers; ++layer) {
        Grow(frontier, grown);
        any = false;
        for (std::size_t i = 0; i < jumps_.size(); ++i) {
            frontier[i] = 0;
            if (!grown[i] || jumps_[i] != Unreachable)
                continue;
            const int x = static_cast<int>(i % static_cast<std::size_t>(track.Width())) + 1;
            const int y = static_cast<int>(i / static_cast<std::size_t>(track.Width())) + 1;
            const char c = track.At(x, y);
            // Only a free cell is landed on on the way; any other cell is where a route may set out.
            jumps_[i] = layer;
            if (map::IsFree(c)) {
                frontier[i] = 1;
                any = true;
            }
        }
        budget_.Tick();
    }
    if (any) {
        // Stopped early: what is not reached yet is at least one layer further, not unreachable.
        for (std::uint16_t& jumps : jumps_)
            jumps = jumps == Unreachable ? layer : jumps;
    }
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

// The frontier grown by the jump box: within reachX along the row of a frontier cell, then within
// reachY along the column, each by running sums.
void JumpBound::Grow(std::vector<std::uint8_t>& frontier, std::vector<std::uint8_t>& grown) const
{
    const int width = track_.Width();
    const int height = track_.Height();
    std::vector<int> sums(static_cast<std::size_t>(std::max(width, height)) + 1, 0);
    for (int y = 1; y <= height; ++y) {
        for (int x = 1; x <= width; ++x)
            sums[x] = sums[x - 1] + frontier[track_.CellIndex(x, y)];
        for (int x = 1; x <= width; ++x)
            grown[track_.CellIndex(x, y)] = sums[std::min(width, x + reachX_)] - sums[std::max(0, x - reachX_ - 1)] > 0;
    }
    // `frontier` now holds the rows' growth, column by column.
    frontier.swap(grown);
    for (int x = 1; x <= width; ++x) {
        for (int y = 1; y <= height; ++y)
            sums[y] = sums[y - 1] + frontier[track_.CellIndex(x, y)];
        for (int y = 1; y <= height; ++y)
            grown[track_.CellIndex(x, y)] =
                sums[std::min(height, y + reachY_)] - sums[std::max(0, y - reachY_ - 1)] > 0;
    }
}

} // namespace route
