#pragma once
// The first searches: best first over (position, velocity) with landing twice on a cell allowed, except
// on the two cells every drive in that state has landed on (its own and the one it came from). A move
// and a stop are one line each; among equally few lines the fewest stops win, so the search settles
// states in the order of (lines + bound, stops). Where a stop may happen is the StopTest's reading.
// Under the tight reading, which looks for a route to drive, a move also keeps clear of the cells that
// the way to its state landed on in the last lines (Landings::Most, back to a stop): a drive that
// overshoots a turn in a narrow passage then comes back beside its own track, as the rules ask. That
// way is the one the state was first settled by, so the fewest lines it finds are no bound for others.
// Each state of that search keeps how the states back along its way were reached (its trail), so that
// those cells are worked out from the state itself rather than looked up one state back at a time.
#include <cstdint>
#include <functional>
#include <vector>

#include "route/LowerBounds.h"
#include "route/PlanBudget.h"
#include "route/Planner.h"
#include "route/StateTable.h"
#include "route/StopTest.h"

namespace route {

struct FirstRoute {
    bool found = false;
    std::vector<Acceleration> route; // the log's lines, "0,0" for a stop
    int lines = 0;
    int stops = 0;
};

class FirstSearch {
public:
    // `settled(bound)` after each state settled, with the least lines + bound still open.
    FirstSearch(const Track& track, const StateSpace& space, const LowerBound& bound, const StopTest& stops,
                StopReading reading, PlanBudget& budget, std::function<void(int)> settled);

    // The fewest (lines, stops) under the reading; `reached` is kept at the least lines + bound still
    // open, so that it holds what was reached when a budget ends the search. With `toBeat`, only a route
    // of fewer (lines, stops) counts: found stays false when there is none.
    FirstRoute Run(const Origin& origin, int& reached, const FirstRoute* toBeat = nullptr);
    // A route soon rather than the fewest lines: settles states in the order of the weighted sum of
    // their lines and their bound, the bound weighing more, and ends at the first goal reached.
    struct Weights {
        int lines = 1;
        int bound = 1;
    };
    FirstRoute Greedy(const Origin& origin, Weights weights);

private:
    struct Goal {
        std::uint32_t lines = UINT32_MAX;
        std::uint32_t stops = 0;
        bool fromOrigin = false;
        std::uint64_t from = 0;
        unsigned move = 0;
        bool known = false; // the route to beat, not one this search found
    };
    struct Open;
    struct Landings {
        static constexpr unsigned Most = 16;
        map::MapPoint cells[Most];
        unsigned count = 0;
    };

    void SetOut(const Origin& origin, Open& open, Goal& goal);
    void Expand(std::uint64_t key, int f, Open& open, Goal& goal);
    bool Lands(long long x, long long y, const State& from, const Landings& earlier) const;
    Landings LandedBefore(const State& s, unsigned arrival, std::uint64_t trail) const;
    // `trail`: of `next` when a move reaches it (under the tight reading; see FirstSearch.cpp).
    void Reach(const State& next, std::uint32_t lines, std::uint32_t stops, unsigned arrival, int atLeast, Open& open,
               std::uint64_t trail = 0);
    // The route to the goal reached, walked back from it.
    FirstRoute RouteTo(const Goal& goal) const;
    std::vector<Acceleration> WalkBack(const Goal& goal) const;
    std::uint64_t StoppedFrom(std::uint64_t key) const;

    const Track& track_;
    const StateSpace& space_;
    const LowerBound& bound_;
    const StopTest& stops_;
    StopReading reading_;
    PlanBudget& budget_;
    std::function<void(int)> settled_;
    Weights weights_; // of the lines and the bound in the order states are settled in
    StateTable table_;
    Origin origin_{};
};

} // namespace route
