#pragma once
// Breadth first from the goals over numbered states, one layer of lines at a time, for the bounds
// that number every state of a relaxed drive (AxisBound, VelocityBound).
#include <cstddef>
#include <cstdint>

#include "map/MapChars.h"
#include "route/PlanBudget.h"
#include "route/RouteRules.h"
#include "route/StateTable.h"

namespace route {

inline constexpr std::uint16_t LayerUnreached = 0xFFFF;

// What a cell is to a relaxed drive, as bits.
inline constexpr std::uint8_t Stands = 1;   // a drive may stand there and move on: a free cell, or the origin
inline constexpr std::uint8_t Landable = 2; // a move may land there: a free cell or a goal
inline std::uint8_t KindOf(const Track& track, int x, int y, const Origin& origin)
{
    const char c = track.At(x, y);
    const bool free = map::IsFree(c);
    return static_cast<std::uint8_t>((free || (x == origin.x && y == origin.y) ? Stands : 0) |
                                     (free || map::IsGoal(c) ? Landable : 0));
}

// `claim(number, state, layer)` gives a state its layer (its fewest lines to a goal) if it has none
// yet, and says whether it did; the layers come in rising order. `seed(reach)` reaches the states at a
// goal; `spread(landed, layer, reach)` reaches the states one line before `landed`, for `layer`; a state
// that `reach(number, state)` claims is spread from next. `prefetch(state, first)` asks for the memory
// that spreading from `state` reads, a while before it: the state's own numbers when `first`, then those
// of the states it reaches. False when the layers ran out (LayerUnreached - 1 of them) before every
// state was reached: then what is not reached yet is at least that far, not unreachable.
template <class Reached, class Claim, class Seed, class Spread, class Prefetch>
bool SpreadInLayers(PlanBudget& budget, Claim claim, Seed seed, Spread spread, Prefetch prefetch)
{
    // The layer being spread from, and the next one; charged as they grow.
    BudgetVector<Reached> layers[2] = {BudgetVector<Reached>(budget), BudgetVector<Reached>(budget)};
    std::uint16_t layer = 0;
    const auto reachInto = [&](BudgetVector<Reached>& into) {
        return [&claim, &layer, &into](std::size_t number, const Reached& state) {
            if (claim(number, state, layer))
                into.push_back(state);
        };
    };
    seed(reachInto(layers[0]));
    // So that the look-ups of several states wait for memory together.
    constexpr std::size_t Ahead = 8;
    while (!layers[layer % 2].empty()) {
        if (layer == LayerUnreached - 1)
            return false;
        BudgetVector<Reached>& frontier = layers[layer % 2];
        ++layer;
        BudgetVector<Reached>& grown = layers[layer % 2];
        grown.clear();
        const auto reach = reachInto(grown);
        for (std::size_t i = 0; i < frontier.size(); ++i) {
            if (i + 2 * Ahead < frontier.size())
                prefetch(frontier[i + 2 * Ahead], true);
            if (i + Ahead < frontier.size())
                prefetch(frontier[i + Ahead], false);
            spread(frontier[i], layer, reach);
            budget.Tick();
        }
    }
    return true;
}

} // namespace route
