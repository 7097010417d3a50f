#include "route/FirstSearch.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "car/PreferenceOrder.h"
#include "map/MapChars.h"

namespace route {
namespace {

// How a state was first reached at its best (lines, stops): by one of the nine moves (its index in the
// order of preference) from the state one move back, by a stop, or straight from the origin, which is
// not a state of the table (it may lie beyond the map, or move faster than the table numbers).
constexpr unsigned ByStop = 9;
constexpr unsigned ByOriginMove = 10;     // + the move's index
constexpr unsigned ByOriginMoveStop = 19; // + the move's index: so fast a first landing that it must stop
constexpr unsigned ByOriginStop = 28;
// A state's trail, under the tight reading: how each of the states back along the way it was reached
// at its best was reached itself, four bits each, the one it came from in the lowest. The way ends at
// the first reached other than by a move from a state of the table, marked TrailEnd.
constexpr unsigned TrailBits = 4;
constexpr std::uint64_t TrailEnd = 0xF;
static_assert(TrailEnd >= ByStop);

Acceleration Preferred(unsigned index)
{
    return {car::PreferenceOrder[index].x, car::PreferenceOrder[index].y};
}

} // namespace

// Open states by (lines + bound, stops), each bucket a stack, so that among equals the state farthest
// from the origin goes first. The states of one bound lie close in stops, so each bound keeps stacks
// only from the fewest stops pushed to it on: a long route's hundreds of stops cost no stacks below.
struct FirstSearch::Open {
    using Stack = BudgetVector<std::uint64_t>;
    struct Bucket {
        std::uint32_t leastStops = 0;
        std::vector<Stack> byStops; // from leastStops on
    };

    explicit Open(PlanBudget& charged) : budget(charged) {}
    ~Open() { budget.Give(stacks * sizeof(Stack)); }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;

    void Push(int f, std::uint32_t stops, std::uint64_t key)
    {
        while (buckets.size() <= static_cast<std::size_t>(f))
            buckets.emplace_back();
        Bucket& bucket = buckets[static_cast<std::size_t>(f)];
        if (bucket.byStops.empty())
            bucket.leastStops = stops;
        if (stops < bucket.leastStops) {
            std::vector<Stack> grown;
            grown.reserve(bucket.leastStops - stops + bucket.byStops.size());
            while (grown.size() < bucket.leastStops - stops)
                grown.push_back(NewStack());
            for (Stack& stack : bucket.byStops)
                grown.push_back(std::move(stack));
            bucket.byStops = std::move(grown);
            bucket.leastStops = stops;
        }
        while (bucket.byStops.size() <= stops - bucket.leastStops)
            bucket.byStops.push_back(NewStack());
        bucket.byStops[stops - bucket.leastStops].push_back(key);
        lowest = std::min(lowest, static_cast<std::size_t>(f));
    }

    // The stack of (f, stops); nullptr when nothing was ever pushed there.
    Stack* At(std::size_t f, std::uint32_t stops)
    {
        Bucket& bucket = buckets[f];
        if (stops < bucket.leastStops || stops - bucket.leastStops >= bucket.byStops.size())
            return nullptr;
        return &bucket.byStops[stops - bucket.leastStops];
    }
    // One past the most stops pushed to bound f.
    std::uint32_t StopsEnd(std::size_t f) const
    {
        return buckets[f].leastStops + static_cast<std::uint32_t>(buckets[f].byStops.size());
    }

    PlanBudget& budget;
    std::size_t lowest = SIZE_MAX; // the least bucket pushed to since it was last looked at
    std::vector<Bucket> buckets;

private:
    Stack NewStack()
    {
        budget.Take(sizeof(Stack));
        ++stacks;
        return Stack(budget);
    }

    std::size_t stacks = 0;
};

FirstSearch::FirstSearch(const Track& track, const StateSpace& space, const LowerBound& bound, const StopTest& stops,
                         StopReading reading, PlanBudget& budget, std::function<void(int)> settled)
    : track_(track), space_(space), bound_(bound), stops_(stops), reading_(reading), budget_(budget),
      settled_(std::move(settled)), table_(budget, reading == StopReading::Tight)
{
}

FirstRoute FirstSearch::Run(const Origin& origin, int& reached, const FirstRoute* toBeat)
{
    origin_ = origin;
    Open open(budget_);
    Goal goal;
    if (toBeat && toBeat->found) {
        goal.lines = static_cast<std::uint32_t>(toBeat->lines);
        goal.stops = static_cast<std::uint32_t>(toBeat->stops);
        goal.known = true;
    }
    SetOut(origin, open, goal);
    for (std::size_t f = 0; f < open.buckets.size(); ++f) {
        for (std::uint32_t stops = open.buckets[f].leastStops; stops < open.StopsEnd(f); ++stops) {
            if (f > goal.lines || (f == goal.lines && stops >= goal.stops))
                break;
            reached = static_cast<int>(f);
            // Pushing may grow the buckets, so the stack is looked up afresh each time.
            for (Open::Stack* stack; !(stack = open.At(f, stops))->empty();) {
                const std::uint64_t key = stack->back();
                stack->pop_back();
                if (!stack->empty())
                    table_.Prefetch(stack->back());
                Expand(key, static_cast<int>(f), open, goal);
            }
            open.At(f, stops)->Release();
        }
        if (f >= goal.lines)
            break;
    }
    FirstRoute result;
    if (goal.lines == UINT32_MAX)
        return result;
    reached = static_cast<int>(goal.lines);
    if (goal.known)
        return result; // nothing beats the known route
    return RouteTo(goal);
}

FirstRoute FirstSearch::Greedy(const Origin& origin, Weights weights)
{
    weights_ = weights;
    origin_ = origin;
    Open open(budget_);
    Goal goal;
    SetOut(origin, open, goal);
    // The weighted bound is not consistent: a state may open below the one settled, so the least open
    // bucket is looked for afresh after each.
    for (std::size_t f = 0; goal.lines == UINT32_MAX;) {
        f = std::min(f, open.lowest);
        open.lowest = SIZE_MAX;
        const auto firstOpen = [&] {
            for (std::uint32_t stops = open.buckets[f].leastStops; stops < open.StopsEnd(f); ++stops)
                if (!open.At(f, stops)->empty())
                    return stops;
            return UINT32_MAX;
        };
        std::uint32_t stops = UINT32_MAX;
        while (f < open.buckets.size() && (stops = firstOpen()) == UINT32_MAX)
            ++f;
        if (f == open.buckets.size())
            return {}; // no route at all
        Open::Stack& stack = *open.At(f, stops);
        const std::uint64_t key = stack.back();
        stack.pop_back();
        Expand(key, static_cast<int>(f), open, goal);
    }
    return RouteTo(goal);
}

FirstRoute FirstSearch::RouteTo(const Goal& goal) const
{
    FirstRoute result;
    result.found = true;
    result.route = WalkBack(goal);
    result.lines = static_cast<int>(goal.lines);
    result.stops = static_cast<int>(goal.stops);
    if (result.route.size() != goal.lines)
        throw std::logic_error("planner: a route whose lines do not add up");
    return result;
}

// The origin's own lines, under the rules with nothing landed on yet.
void FirstSearch::SetOut(const Origin& origin, Open& open, Goal& goal)
{
    bool boxedIn = origin.vx != 0 || origin.vy != 0;
    for (unsigned m = 0; m < 9; ++m) {
        const Acceleration a = Preferred(m);
        const long long vx = origin.vx + a.x;
        const long long vy = origin.vy + a.y;
        const long long x = origin.x + vx;
        const long long y = origin.y + vy;
        const char cell = track_.At(x, y);
        boxedIn = boxedIn && IsBlocking(cell);
        if (cell == map::Goal && goal.lines > 1)
            goal = Goal{1, 0, true, 0, m};
        if (!map::IsFree(cell))
            continue;
        if (space_.Holds(x, y, vx, vy))
            Reach({static_cast<int>(x), static_cast<int>(y), static_cast<int>(vx), static_cast<int>(vy)}, 1, 0,
                  ByOriginMove + m, 1, open);
        else // no move from there lands: the predictor stops it
            Reach({static_cast<int>(x), static_cast<int>(y), 0, 0}, 2, 1, ByOriginMoveStop + m, 1, open);
    }
    if (boxedIn && space_.Holds(origin.x, origin.y, 0, 0))
        Reach({static_cast<int>(origin.x), static_cast<int>(origin.y), 0, 0}, 1, 1, ByOriginStop, 1, open);
}

void FirstSearch::Reach(const State& next, std::uint32_t lines, std::uint32_t stops, unsigned arrival, int atLeast,
                        Open& open, std::uint64_t trail)
{
    const std::uint64_t key = space_.Key(next);
    StateTable::Slot& slot = table_.Find(key);
    if (slot.lines != 0 && (slot.Settled() || std::pair(slot.lines, slot.Stops()) <= std::pair(lines, stops)))
        return;
    const int toGoal = bound_.At(next, atLeast);
    if (toGoal == 0) {
        slot.Set(lines, stops, arrival);
        slot.Settle(); // no goal from there: never to be opened
        return;
    }
    if (stops > StateTable::MaxStops)
        throw Interrupted{PlanOutcome::OverBudget, Budget::Memory};
    slot.Set(lines, stops, arrival);
    if (reading_ == StopReading::Tight)
        table_.Trail(slot) = trail;
    open.Push(weights_.lines * static_cast<int>(lines) + weights_.bound * toGoal, stops, key);
}

// Whether a move from `from` may land on (x, y) in this search: a free cell, other than the two that
// every drive in that state has landed on, and under the tight reading the cells that the way this
// state was first reached at its best landed on just before (`earlier`).
bool FirstSearch::Lands(long long x, long long y, const State& from, const Landings& earlier) const
{
    if (!map::IsFree(track_.At(x, y)))
        return false;
    const auto landedOn = [&](long long cx, long long cy) {
        return cx == x && cy == y && !(cx == origin_.x && cy == origin_.y);
    };
    if (landedOn(from.x, from.y) ||
        landedOn(static_cast<long long>(from.x) - from.vx, static_cast<long long>(from.y) - from.vy))
        return false;
    for (unsigned i = 0; i < earlier.count; ++i)
        if (landedOn(earlier.cells[i].x, earlier.cells[i].y))
            return false;
    return true;
}

// The cells the way to `s` (settled, and so fixed) landed on before the one it came from, back to a
// stop or the origin, at most Landings::Most of them: the states back along it, from `s`'s trail.
FirstSearch::Landings FirstSearch::LandedBefore(const State& s, unsigned arrival, std::uint64_t trail) const
{
    static_assert(Landings::Most * TrailBits <= 64, "a trail holds every landing kept clear of");
    Landings earlier;
    State at = s;
    while (arrival < ByStop && earlier.count < Landings::Most) {
        const Acceleration a = Preferred(arrival);
        const State back{at.x - at.vx, at.y - at.vy, at.vx - a.x, at.vy - a.y};
        arrival = static_cast<unsigned>(trail & TrailEnd);
        trail >>= TrailBits;
        if (arrival >= ByStop)
            break; // its own cell is the one `s` came from, and nothing before it is known
        earlier.cells[earlier.count++] = {back.x - back.vx, back.y - back.vy};
        at = back;
    }
    return earlier;
}

void FirstSearch::Expand(std::uint64_t key, int f, Open& open, Goal& goal)
{
    StateTable::Slot& slot = table_.Find(key);
    if (slot.Settled())
        return;
    slot.Settle();
    budget_.Tick();
    settled_(f);
    const State s = space_.Decode(key);
    const std::uint32_t lines = slot.lines;
    const std::uint32_t stops = slot.Stops();
    const int here = (f - weights_.lines * static_cast<int>(lines)) / weights_.bound; // this state's own bound
    const unsigned arrival = slot.Arrival();
    const std::uint64_t trail = reading_ == StopReading::Tight ? table_.Trail(slot) : 0;
    const Landings earlier = reading_ == StopReading::Tight ? LandedBefore(s, arrival, trail) : Landings{};
    // The trail of the states a move reaches from here: how this one was reached, ahead of its own.
    const std::uint64_t onward = trail << TrailBits | (arrival < ByStop ? arrival : TrailEnd);
    if (stops_.Stops(s, reading_))
        Reach({s.x, s.y, 0, 0}, lines + 1, stops + 1, ByStop, std::max(1, here - 1), open);
    // The moves that land, their look-ups started together.
    State landings[9];
    unsigned movesOf[9];
    unsigned count = 0;
    for (unsigned m = 0; m < 9; ++m) {
        const Acceleration a = Preferred(m);
        const State next{s.x + s.vx + a.x, s.y + s.vy + a.y, s.vx + a.x, s.vy + a.y};
        if (track_.At(next.x, next.y) == map::Goal) {
            if (std::pair(lines + 1, stops) < std::pair(goal.lines, goal.stops))
                goal = Goal{lines + 1, stops, false, key, m};
            continue;
        }
        if (!Lands(next.x, next.y, s, earlier))
            continue;
        if (!space_.Holds(next.x, next.y, next.vx, next.vy))
            throw std::logic_error("planner: a velocity beyond what the map allows");
        table_.Prefetch(space_.Key(next));
        landings[count] = next;
        movesOf[count++] = m;
    }
    for (unsigned i = 0; i < count; ++i)
        Reach(landings[i], lines + 1, stops, movesOf[i], std::max(1, here - 1), open, onward);
}

std::vector<Acceleration> FirstSearch::WalkBack(const Goal& goal) const
{
    std::vector<Acceleration> backwards{Preferred(goal.move)};
    if (goal.fromOrigin)
        return backwards;
    for (std::uint64_t key = goal.from;;) {
        const unsigned arrival = table_.Get(key)->Arrival();
        if (arrival < ByStop) {
            const Acceleration a = Preferred(arrival);
            backwards.push_back(a);
            const State s = space_.Decode(key);
            key = space_.Key({s.x - s.vx, s.y - s.vy, s.vx - a.x, s.vy - a.y});
        } else if (arrival == ByStop) {
            backwards.push_back({0, 0});
            key = StoppedFrom(key);
        } else if (arrival < ByOriginMoveStop) {
            backwards.push_back(Preferred(arrival - ByOriginMove));
            break;
        } else if (arrival < ByOriginStop) {
            backwards.push_back({0, 0});
            backwards.push_back(Preferred(arrival - ByOriginMoveStop));
            break;
        } else {
            backwards.push_back({0, 0});
            break;
        }
    }
    return {backwards.rbegin(), backwards.rend()};
}

// The settled state, one line and one stop before `key` at rest, that stopped there.
std::uint64_t FirstSearch::StoppedFrom(std::uint64_t key) const
{
    const State at = space_.Decode(key);
    const StateTable::Slot& stopped = *table_.Get(key);
    for (int vx = -space_.MaxVx(); vx <= space_.MaxVx(); ++vx) {
        for (int vy = -space_.MaxVy(); vy <= space_.MaxVy(); ++vy) {
            const State from{at.x, at.y, vx, vy};
            if (!stops_.Stops(from, reading_))
                continue;
            const StateTable::Slot* slot = table_.Get(space_.Key(from));
            if (slot && slot->Settled() && slot->lines + 1 == stopped.lines && slot->Stops() + 1 == stopped.Stops())
                return space_.Key(from);
        }
    }
    throw std::logic_error("planner: a stop without the state that stopped");
}

} // namespace route
