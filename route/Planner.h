#pragma once
// The route with the fewest moves from the start to any goal under the route rules. A stop of the
// collision predictor is no move, so a route may brake against a wall or the map's edge.
//
// First a search over (position, velocity) that lets a route land twice on one cell and stops wherever
// the map alone boxes the vehicle in (layer by layer on a map with few states, else best first with a
// lower bound that sees the walls and the speeds): its answer is a lower bound, and when its route
// lands on every cell at most once it is the answer. When it does not, a depth-first search that
// carries the cells landed on decides, deepening its bound from that lower bound one move at a time,
// and stops wherever the vehicle is boxed in, by its own landings too.
//
// What is proven: no route has fewer moves, except one that boxes itself in against its own earlier
// landings (the first search's lower bound does not see those stops; the exact search uses them). The
// same holds for NoRoute.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "route/RouteRules.h"

namespace route {

// Half of a 24 GiB machine would leave too little for everything else that runs beside a long search.
inline constexpr std::size_t DefaultMemoryBudget = std::size_t{8} << 30;

struct PlanProgress {
    std::uint64_t settled;   // states settled so far
    int bound;               // no route has fewer moves than this
    std::size_t memoryBytes; // what the search holds now
};

struct PlanOptions {
    std::size_t memoryBudget = DefaultMemoryBudget;    // bytes the search may hold at once
    std::function<void(const PlanProgress&)> progress; // now and then, on the planning thread
    // A map with few states is searched layer by layer, faster there; false searches it best first, as
    // a large one is. Both find the same fewest moves.
    bool layersForSmallMaps = true;
};

enum class PlanOutcome {
    Route,      // a shortest route
    NoRoute,    // no route reaches a goal, except perhaps one that stops against its own landings
    NoStart,    // the map has no "S"
    OverBudget, // the search would pass the memory budget; nothing is proven
};

struct PlanResult {
    PlanOutcome outcome = PlanOutcome::NoRoute;
    std::vector<Acceleration> route; // the log's lines: moves, and "0,0" for each stop
    int moves = 0;                   // the route's moves
    int stops = 0;                   // the route's stops: route.size() == moves + stops
    std::uint64_t settled = 0;       // states settled by both searches
    std::size_t peakBytes = 0;       // the most the searches held at once
    int lowerBound = 0;              // fewest moves if a route could land twice on one cell and stop only where the map
                                     // boxes it in (0: none could)
    bool exactSearch = false;        // the first route landed twice on a cell, so the second search decided
};

PlanResult Plan(const Track& track, const PlanOptions& options = {});

} // namespace route
