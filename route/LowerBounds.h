#pragma once
// Lower bounds on the lines to a goal from a state that a drive from the origin can reach, which hold
// under the whole rule: every line that moves lands on a free cell or a goal no faster than the speeds
// the map allows there, and a stop moves nothing. The goals' box and the jumps count moves only, so they
// are below the lines; the bounds that know the velocity (VelocityBound.h, AxisBound.h) count lines. All
// are consistent (one line on lowers them by at most one), as a best-first search needs.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "route/AxisBound.h"
#include "route/PlanBudget.h"
#include "route/RouteRules.h"
#include "route/SpeedField.h"
#include "route/StateTable.h"
#include "route/VelocityBound.h"

namespace route {

// The goals' bounding box in map coordinates; empty (x0 > x1) when the map has no goal.
struct GoalBox {
    long long x0, x1, y0, y1;
};
GoalBox GoalBoxOf(const Track& track);

// The fewest moves t >= atLeast for two vehicles of one axis each, in lockstep, each of which may drop
// its velocity to 0 at any moment for free, to stand within the goals' box at once. A stop of the rules
// drops both at once, so no route takes fewer moves.
int MovesToGoals(const GoalBox& goals, const State& s, int atLeast);

// The fewest jumps from a cell to a goal, where a jump may land on any free cell or goal that a move
// could land on from there at some speed the SpeedField allows for that landing, whatever the velocity:
// sees the walls, and the speed a corridor allows. Worked out breadth first from the goals.
class JumpBound {
public:
    static constexpr std::uint16_t Unreachable = 0xFFFF;

    JumpBound(const Track& track, const SpeedField& speeds, PlanBudget& budget);
    ~JumpBound();
    // A copy, charged to the same budget.
    JumpBound(const JumpBound& other);
    JumpBound& operator=(const JumpBound&) = delete;

    // Unreachable when no goal can be reached from there; 1 outside the map (where nothing more is known).
    int At(long long x, long long y) const;

private:
    // Breadth first from the goals; the layer it stopped at when it ran out of layers.
    std::optional<std::uint16_t> Spread(const SpeedField& speeds);

    const Track& track_;
    PlanBudget& budget_;
    std::size_t bytes_;
    std::vector<std::uint16_t> jumps_;
};

// The bounds together: the goals' box, the jumps, and the velocity (or each axis's).
class LowerBound {
public:
    // Every bound: the goals' box, the jumps, and those that know the velocity where they pay.
    LowerBound(const Track& track, const StateSpace& space, const Origin& origin, PlanBudget& budget);
    // The goals' box and the jumps alone, worked out in a moment.
    LowerBound(const Track& track, const SpeedField& speeds, PlanBudget& budget);
    // `cells` (the goals' box and the jumps) with the bounds that know the velocity added where they pay,
    // which can take seconds on the largest map.
    LowerBound(const LowerBound& cells, const Track& track, const SpeedField& speeds, const Origin& origin,
               PlanBudget& budget);

    // At least `atLeast` (which must itself be a lower bound); 0 when no goal can be reached.
    int At(const State& s, int atLeast = 1) const
    {
        const int jumps = jumps_.At(s.x, s.y);
        const int velocity = velocity_.At(s.x, s.y, s.vx, s.vy);
        const int alongX = alongX_.At(s.x, s.y, s.vx);
        const int alongY = alongY_.At(s.x, s.y, s.vy);
        if (jumps == JumpBound::Unreachable || velocity == VelocityBound::Unreachable ||
            alongX == AxisBound::Unreachable || alongY == AxisBound::Unreachable)
            return 0;
        return MovesToGoals(goals_, s, std::max({atLeast, jumps, velocity, alongX, alongY}));
    }

private:
    LowerBound(const Track& track, const SpeedField& speeds, const Origin& origin, PlanBudget& budget);
    void KnowTheVelocity(const Track& track, const SpeedField& speeds, const Origin& origin, PlanBudget& budget);

    GoalBox goals_;
    JumpBound jumps_;
    VelocityBound velocity_; // where it fits; else the axes' bounds, where they do
    AxisBound alongX_, alongY_;
};

} // namespace route
