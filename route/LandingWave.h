#pragma once
// A proof that no route beats a known one, where the first searches' loose reading of the stops is too
// weak for it. Breadth first in lines from the origin over (position, velocity), landing twice allowed,
// like the first searches; but a stop needs each free cell of the nine ahead to have been landed on by
// some drive of this search long enough before: at least as many lines as a drive needs to get from
// that cell back to the state that stops. A drive going fast through a passage thus stops only where
// it came by many lines before, and not wherever the passage ahead is free.
//
// A state may stop later than it was first reached, as if it had waited there, so each state is kept
// at the first line it is reached (and again where it is reached with fewer stops). Every route is then
// a drive of this search that reaches its states and lands on its cells no later than the route does,
// so its stops are allowed here too: the fewest lines found are a lower bound. Only states whose lines
// and lower bound stay within the route to beat are kept, which keeps the search small when that route
// is close to the bound.
#include <cstdint>
#include <vector>

#include "route/LowerBounds.h"
#include "route/PlanBudget.h"
#include "route/StateTable.h"
#include "route/StopTest.h"

namespace route {

struct WaveVerdict {
    bool noneBeats = false; // no route has fewer lines than the one to beat, nor as many and fewer stops
    int atLeast = 0;        // else: no route has fewer lines than this; 0 when the search gave up
};

class LandingWave {
public:
    LandingWave(const Track& track, const StateSpace& space, const LowerBound& bound, const StopTest& stops,
                PlanBudget& budget);
    ~LandingWave();
    LandingWave(const LandingWave&) = delete;
    LandingWave& operator=(const LandingWave&) = delete;

    // Whether a route from `origin` beats one of `lines` lines with `stops` stops. Gives up once it has
    // reached `mostStates`.
    WaveVerdict Beats(const Origin& origin, int lines, int stops, std::size_t mostStates);

    std::uint64_t Reached() const { return reached_; }

    // The fewest lines k >= 1 from a landing at cell (p + d) to the state (p, v), for a drive whose
    // speeds stay within (topX, topY); INT_MAX when there is none. Without a stop the last k velocities
    // end at v and change by at most one a line, so they add up to k v within k (k - 1) / 2 on each
    // axis. With one, the lines after the last stop set out from rest, and each line before it moves
    // at most the top speed.
    static int LinesBack(map::MapPoint d, map::MapPoint v, int topX, int topY);

private:
    struct Arrival {
        State state;
        std::uint32_t stops;
    };
    void Expand(const Arrival& here, int layer);
    void Reach(const State& s, int layer, std::uint32_t stops);
    // The cells that the moves into `layer` landed on, those landed on for the first time noted.
    void Land(BudgetVector<Arrival>& layer, int at);
    // Stops `here` at `layer` when the cells ahead allow it; else leaves it waiting for the cell that
    // does not yet.
    void TryStop(const Arrival& here, int layer);
    // The first free cell ahead of `s` that no drive had landed on long enough before `layer`: its index,
    // or Ready when there is none, or Never when a goal (or a cell no move lands on) is ahead.
    std::int64_t NotYetLanded(const State& s, int layer);
    // LinesBack to `s` from the cell ahead of it at (dx, dy), |dx|, |dy| <= 1; 0 for its own cell.
    int LinesBackAhead(const State& s, int dx, int dy);

    const Track& track_;
    const StateSpace& space_;
    const LowerBound& bound_;
    const StopTest& stops_;
    PlanBudget& budget_;
    BudgetCharge charge_;
    StateTable seen_; // lines: 1 + the layer of the arrival with the fewest stops; settled: too far from a goal
    std::vector<std::int32_t> landedAt_;                     // by Track::CellIndex: the first layer a move landed there
    std::vector<std::int32_t> firstWaiting_;                 // by cell: the first stop waiting for its first landing
    BudgetVector<std::pair<Arrival, std::int32_t>> waiting_; // and the next one waiting for that cell
    std::vector<BudgetVector<Arrival>> wakeAt_;              // by layer: the stops to look at again then
    BudgetVector<Arrival> layers_[2];                        // this layer and the next
    BudgetVector<Arrival>* next_ = nullptr;
    std::vector<std::int32_t> linesBack_; // LinesBackAhead by velocity and cell ahead, 0 until worked out
    int lines_ = 0;                       // the route to beat
    std::uint32_t stopsToBeat_ = 0;
    bool beaten_ = false;
    int fewest_ = 0;
    std::uint64_t reached_ = 0;
};

} // namespace route
