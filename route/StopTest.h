#pragma once
// Where the first searches let the collision predictor stop a vehicle that moves. The searches do not
// carry the cells a drive has landed on, so each reads the nine cells ahead in one of two ways:
// - Tight: blocked by the map alone, or the vehicle's own cell (landed on by every drive that stands
//   there moving). Every stop it allows is one the rules allow, so a route it finds can be a real one.
// - Loose: every one of the nine cells is blocked by the map or could have been landed on before (a
//   free cell). It allows every stop the rules allow, so the fewest lines it finds is a lower bound.
#include <cstdint>
#include <vector>

#include "route/PlanBudget.h"
#include "route/RouteRules.h"
#include "route/StateTable.h"

namespace route {

enum class StopReading { Tight, Loose };

class StopTest {
public:
    StopTest(const Track& track, PlanBudget& budget);
    ~StopTest();
    StopTest(const StopTest&) = delete;
    StopTest& operator=(const StopTest&) = delete;

    // The state, which a move landed in, may stop: it moves, and the nine cells ahead read as boxed in.
    bool Stops(const State& s, StopReading reading) const;

private:
    // Cells 0 .. Width() + 1 by 0 .. Height() + 1: the map and a border of one cell around it.
    std::size_t Index(long long x, long long y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    long long width_, height_;
    std::size_t bytes_;
    PlanBudget& budget_;
    std::vector<std::uint8_t> unblocked_;  // by cell: how many of the nine around it the map leaves open
    std::vector<std::uint8_t> unlandable_; // by cell: how many of those are no free cell (a goal, another)
};

} // namespace route
