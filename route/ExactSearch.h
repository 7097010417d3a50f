#pragma once
// The exact search: depth first under the whole rule, carrying the cells this drive has landed on, with
// the bound on the route's lines deepened one line at a time. A branch ends where its lines and a lower
// bound to a goal pass the bound; on a small map that lower bound is a search of its own that counts the
// cells landed on as walls, so a drive that shut itself off from every goal ends at once. A table of the
// states tried (position, velocity and cells landed on) ends a branch that repeats one no better.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "route/FirstSearch.h"
#include "route/LowerBounds.h"
#include "route/PlanBudget.h"
#include "route/StateTable.h"
#include "route/StopTest.h"

namespace route {

class ExactSearch {
public:
    // `deepened(bound, bestLines)` now and then: no route has fewer lines than `bound`.
    ExactSearch(const Track& track, const StateSpace& space, const LowerBound& bound, const StopTest& stops,
                PlanBudget& budget, std::function<void(int, int)> deepened);
    ~ExactSearch();
    ExactSearch(const ExactSearch&) = delete;
    ExactSearch& operator=(const ExactSearch&) = delete;

    // The fewest (lines, stops) from the origin, given that no route has fewer lines than `atLeast`;
    // `best` holds a known route to beat (found false: none) and ends as the answer. `proven` is kept at
    // the bound proven so far, so that it holds what was reached when a budget ends the search.
    void Run(const Origin& origin, int atLeast, FirstRoute& best, int& proven);

    std::uint64_t Tried() const { return tried_; }

private:
    struct Seen;
    bool Deepen(int bound);
    void Visit(int lines, int stops);
    void TryMove(Acceleration a, int lines, int stops);
    int ToGoal(const State& s, int limit);
    int Relaxed(const State& from, int limit);
    bool Repeats(int lines, int stops);
    void Land(const map::MapPoint& p, bool on);

    const Track& track_;
    const StateSpace& space_;
    const LowerBound& bound_;
    const StopTest& stops_;
    PlanBudget& budget_;
    std::function<void(int, int)> deepened_;
    std::optional<RouteDrive> drive_;
    std::vector<Acceleration> path_;
    std::vector<std::uint8_t> landed_; // by Track::CellIndex
    std::uint64_t landedHash_[2] = {0, 0};
    FirstRoute* best_ = nullptr;
    int bound_lines_ = 0;
    int nextBound_ = 0;
    std::uint64_t tried_ = 0;
    std::size_t bytes_ = 0;
    // The relaxed search with the landed cells as walls: its states marked in a dense table on a small
    // map, else in a hash table of a fixed size, the search given up when it would pass half of it.
    struct Mark {
        std::uint64_t key = 0;
        std::uint32_t generation = 0;
    };
    bool Fresh(const State& s);
    bool dense_ = false;
    std::vector<std::uint32_t> stamp_;
    std::vector<Mark> sparse_;
    std::uint32_t generation_ = 0;
    std::vector<State> queue_;
    int givenUp_ = 0; // relaxed searches that ran into the hash table's limit
    std::vector<Seen> seen_;
    std::size_t seenSlots_ = std::size_t{1} << 12;
};

} // namespace route
