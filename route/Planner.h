#pragma once
// The route with the fewest lines from the start to any goal under the route rules; among those with
// equally few lines, the one with the fewest stops. A line is one click of "Krok": a move, or a stop of
// the collision predictor, so a route may brake against a wall, the map's edge or its own landings.
//
// First a best-first search over (position, velocity) that lets a route land twice on one cell: its
// answer is a lower bound, and when its route lands on every cell at most once it is the answer. When it
// does not, a depth-first search that carries the cells landed on decides, deepening its bound from that
// lower bound one line at a time. Both searches stop where the rules stop the vehicle, so every answer
// holds under the whole rule; only a search cut short by a budget or a cancel leaves a bound open, and
// its result says how far it got. On a large map, quicker searches on a second thread find a route that
// keeps the rules meanwhile, so that a search cut short still has a route to give.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "map/Coordinates.h"
#include "route/RouteRules.h"

namespace route {

// Half of a 24 GiB machine would leave too little for everything else that runs beside a long search.
inline constexpr std::size_t DefaultMemoryBudget = std::size_t{8} << 30;
// Long enough for every map the planner is measured on, short enough for a user at a terminal.
inline constexpr std::chrono::seconds DefaultTimeBudget{300};

// The vehicle's present state, in map coordinates.
struct PlanFrom {
    map::MapPoint position;
    map::MapPoint velocity;
};

struct PlanProgress {
    std::uint64_t settled;   // states settled so far
    int bound;               // no route has fewer lines than this
    std::size_t memoryBytes; // what the search holds now
    int bestLines;           // the best route found so far, 0: none yet
};

struct PlanOptions {
    std::size_t memoryBudget = DefaultMemoryBudget;           // bytes the search may hold at once
    std::chrono::milliseconds timeBudget = DefaultTimeBudget; // wall-clock time the search may take
    std::function<void(const PlanProgress&)> progress;        // now and then, on the planning thread
    const std::atomic<bool>* cancel = nullptr;                // set from another thread: ends with Cancelled
    // Plan from here instead of at rest on "S". The track's "A" and "S" cells count as blocked, as they
    // do for the window's drive; the vehicle's own cell counts as landed on only when the track says so.
    // Each component below 2^24 in magnitude (std::invalid_argument otherwise), as any the window reaches.
    std::optional<PlanFrom> from;
};

enum class PlanOutcome {
    Route,      // a route with the fewest lines
    NoRoute,    // no route reaches a goal
    NoStart,    // the map has no "S" (and no `from` was given)
    OverBudget, // a budget ended the search before it proved its answer
    Cancelled,  // the cancel flag ended the search
};

// Which budget ended an OverBudget search.
enum class Budget { None, Memory, Time };

struct PlanResult {
    PlanOutcome outcome = PlanOutcome::NoRoute;
    // The log's lines, "0,0" for each stop. OverBudget and Cancelled: the best route found so far, which
    // may be empty.
    std::vector<Acceleration> route;
    int lines = 0;      // route.size()
    int moves = 0;      // the route's moves
    int stops = 0;      // the route's stops: lines == moves + stops
    int lowerBound = 0; // proven: no route has fewer lines (== lines for Route)
    Budget exceeded = Budget::None;
    std::uint64_t settled = 0; // states settled by both searches
    std::size_t peakBytes = 0; // the most the searches held at once
    bool exactSearch = false;  // the first route landed twice on a cell, so the second search decided
};

PlanResult Plan(const Track& track, const PlanOptions& options = {});

} // namespace route
