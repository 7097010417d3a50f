#include "route/LandingWave.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "car/PreferenceOrder.h"
#include "map/MapChars.h"

namespace route {
namespace {

constexpr std::int32_t NotLanded = INT32_MAX;
constexpr std::int64_t Ready = -1;
constexpr std::int64_t Never = -2;
// Beyond this many lines back the search looks no further: such a stop waits for ever.
constexpr long long MostLinesBack = 1 << 16;

// A state the search cannot number, from an origin far off the map: the search gives up.
struct BeyondTheSpace {};

} // namespace

int LandingWave::LinesBack(map::MapPoint d, map::MapPoint v, int topX, int topY)
{
    // The way back adds up to -d.
    const long long backX = -static_cast<long long>(d.x);
    const long long backY = -static_cast<long long>(d.y);
    const long long fromRest = std::max({1LL, std::llabs(v.x), std::llabs(v.y)});
    const auto within = [&](long long k, long long slackX, long long slackY) {
        return std::llabs(backX - k * v.x) <= slackX && std::llabs(backY - k * v.y) <= slackY;
    };
    for (long long k = 1; k <= MostLinesBack; ++k) {
        const long long turn = k * (k - 1) / 2;
        if (within(k, turn, turn))
            return static_cast<int>(k);
        // A stop k - 1 - j lines after the landing, then j lines from rest to v.
        for (long long j = fromRest; j <= k - 1; ++j) {
            const long long before = k - 1 - j;
            const long long jTurn = j * (j - 1) / 2;
            if (within(j, jTurn + before * topX, jTurn + before * topY))
                return static_cast<int>(k);
        }
    }
    return INT_MAX;
}

LandingWave::LandingWave(const Track& track, const StateSpace& space, const LowerBound& bound, const StopTest& stops,
                         PlanBudget& budget)
    : track_(track), space_(space), bound_(bound), stops_(stops), budget_(budget), seen_(budget),
      waiting_(budget), layers_{BudgetVector<Arrival>(budget), BudgetVector<Arrival>(budget)}
{
    const std::size_t velocities =
        static_cast<std::size_t>(2 * space.MaxVx() + 1) * static_cast<std::size_t>(2 * space.MaxVy() + 1);
    const std::size_t bytes = track.CellCount() * 2 * sizeof(std::int32_t) + velocities * 9 * sizeof(std::int32_t);
    budget_.Take(bytes);
    charge_ = BudgetCharge(budget_, bytes);
    landedAt_.assign(track.CellCount(), NotLanded);
    firstWaiting_.assign(track.CellCount(), -1);
    linesBack_.assign(velocities * 9, 0);
}

LandingWave::~LandingWave() = default;

WaveVerdict LandingWave::Beats(const Origin& origin, int lines, int stops, std::size_t mostStates)
{
    if (lines < 1 || !space_.Holds(origin.x, origin.y, origin.vx, origin.vy))
        return {};
    lines_ = lines;
    stopsToBeat_ = static_cast<std::uint32_t>(stops);
    for (int layer = 0; layer <= lines; ++layer)
        wakeAt_.emplace_back(budget_);
    try {
        next_ = &layers_[0];
        Reach({static_cast<int>(origin.x), static_cast<int>(origin.y), static_cast<int>(origin.vx),
               static_cast<int>(origin.vy)},
              0, 0);
        for (int layer = 0; layer < lines_ && !beaten_; ++layer) {
            if (seen_.Count() > mostStates)
                return {};
            BudgetVector<Arrival>& here = layers_[layer % 2];
            next_ = &layers_[(layer + 1) % 2];
            next_->clear();
            if (layer > 0)
                Land(here, layer);
            for (std::size_t i = 0; i < here.size() && !beaten_; ++i)
                Expand(here[i], layer);
            BudgetVector<Arrival>& woken = wakeAt_[static_cast<std::size_t>(layer)];
            for (std::size_t i = 0; i < woken.size() && !beaten_; ++i)
                TryStop(woken[i], layer);
            woken.Release();
        }
    } catch (const BeyondTheSpace&) {
        return {};
    }
    if (beaten_)
        return {false, fewest_};
    return {true, lines_};
}

void LandingWave::Land(BudgetVector<Arrival>& layer, int at)
{
    for (std::size_t i = 0; i < layer.size(); ++i) {
        const State& s = layer[i].state;
        if (!map::IsInsideMap(s.x, s.y, track_.Width(), track_.Height()))
            continue; // stopped where it set out, beyond the map
        const std::size_t cell = track_.CellIndex(s.x, s.y);
        if (landedAt_[cell] != NotLanded)
            continue;
        landedAt_[cell] = at;
        // The stops that waited for this cell look again: now, or when enough lines have passed.
        for (std::int32_t w = std::exchange(firstWaiting_[cell], -1); w >= 0;) {
            const auto [waiting, after] = waiting_[static_cast<std::size_t>(w)]; // TryStop may add to waiting_
            TryStop(waiting, at);
            w = after;
        }
    }
}

void LandingWave::Expand(const Arrival& here, int layer)
{
    const State& s = here.state;
    // Reached with fewer stops no later: that arrival is looked at instead. One with fewer stops but a
    // line later does not stand for this one, which may land a line sooner.
    const StateTable::Slot& slot = *seen_.Get(space_.Key(s));
    if (slot.Stops() < here.stops && slot.lines <= static_cast<std::uint32_t>(layer) + 1)
        return;
    budget_.Tick();
    ++reached_;
    // The moves that land on a free cell, their look-ups started together.
    State landings[9];
    unsigned count = 0;
    for (const auto& pa : car::PreferenceOrder) {
        const State next{s.x + s.vx + pa.x, s.y + s.vy + pa.y, s.vx + pa.x, s.vy + pa.y};
        if (!map::IsInsideMap(next.x, next.y, track_.Width(), track_.Height()))
            continue;
        const char c = track_.At(next.x, next.y);
        if (map::IsGoal(c)) {
            if (layer + 1 < lines_ || here.stops < stopsToBeat_) {
                beaten_ = true;
                fewest_ = layer + 1;
                return;
            }
            continue;
        }
        if (!map::IsFree(c))
            continue;
        if (!space_.Holds(next.x, next.y, next.vx, next.vy))
            throw BeyondTheSpace{};
        seen_.Prefetch(space_.Key(next));
        landings[count++] = next;
    }
    for (unsigned i = 0; i < count; ++i)
        Reach(landings[i], layer + 1, here.stops);
    if ((s.vx != 0 || s.vy != 0) && stops_.Stops(s, StopReading::Loose))
        TryStop(here, layer);
}

void LandingWave::Reach(const State& s, int layer, std::uint32_t stops)
{
    if (!space_.Holds(s.x, s.y, s.vx, s.vy))
        throw BeyondTheSpace{};
    // Looked up before the bound, which takes longer: most states are reached again and again. A state
    // too far from a goal for this layer is so for every later one, which is all that reach it from now
    // on: it is marked settled, and never looked at again.
    StateTable::Slot& slot = seen_.Find(space_.Key(s));
    if (slot.Settled() || (slot.lines != 0 && slot.Stops() <= stops))
        return;
    const int toGoal = bound_.At(s);
    if (toGoal == 0 || layer + toGoal > lines_) {
        if (slot.lines == 0)
            slot.Set(static_cast<std::uint32_t>(layer) + 1, StateTable::MaxStops, 0);
        slot.Settle();
        return;
    }
    if (layer + toGoal == lines_ && stops >= stopsToBeat_)
        return;
    slot.Set(static_cast<std::uint32_t>(layer) + 1, stops, 0);
    next_->push_back({s, stops});
}

void LandingWave::TryStop(const Arrival& here, int layer)
{
    const State& s = here.state;
    const std::int64_t cell = NotYetLanded(s, layer);
    if (cell == Never)
        return;
    if (cell == Ready) {
        Reach({s.x, s.y, 0, 0}, layer + 1, here.stops + 1);
        return;
    }
    const auto at = static_cast<std::size_t>(cell);
    if (landedAt_[at] == NotLanded) {
        waiting_.push_back({here, firstWaiting_[at]});
        firstWaiting_[at] = static_cast<std::int32_t>(waiting_.size() - 1);
        return;
    }
    const int x = static_cast<int>(at % static_cast<std::size_t>(track_.Width())) + 1;
    const int y = static_cast<int>(at / static_cast<std::size_t>(track_.Width())) + 1;
    const long long ready = static_cast<long long>(landedAt_[at]) + LinesBackAhead(s, x - s.x - s.vx, y - s.y - s.vy);
    // A stop is a line, and one more at least reaches a goal: later than this it can beat nothing.
    if (ready > layer && ready <= lines_ - 2)
        wakeAt_[static_cast<std::size_t>(ready)].push_back(here);
}

std::int64_t LandingWave::NotYetLanded(const State& s, int layer)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const long long x = static_cast<long long>(s.x) + s.vx + dx;
            const long long y = static_cast<long long>(s.y) + s.vy + dy;
            if (!map::IsInsideMap(x, y, track_.Width(), track_.Height()))
                continue;
            const char c = track_.At(x, y);
            if (IsBlocking(c))
                continue;
            if (!map::IsFree(c))
                return Never;
            const std::size_t cell = track_.CellIndex(static_cast<int>(x), static_cast<int>(y));
            const std::int32_t landed = landedAt_[cell];
            if (landed == NotLanded || static_cast<long long>(landed) + LinesBackAhead(s, dx, dy) > layer)
                return static_cast<std::int64_t>(cell);
        }
    }
    return Ready;
}

int LandingWave::LinesBackAhead(const State& s, int dx, int dy)
{
    if (s.vx + dx == 0 && s.vy + dy == 0)
        return 0; // its own cell, landed on as it came
    const std::size_t spanVy = static_cast<std::size_t>(2 * space_.MaxVy() + 1);
    const std::size_t velocity =
        static_cast<std::size_t>(s.vx + space_.MaxVx()) * spanVy + static_cast<std::size_t>(s.vy + space_.MaxVy());
    std::int32_t& known = linesBack_[velocity * 9 + static_cast<std::size_t>((dy + 1) * 3 + dx + 1)];
    if (known == 0)
        known = LinesBack({s.vx + dx, s.vy + dy}, {s.vx, s.vy}, space_.MaxVx(), space_.MaxVy());
    return known;
}

} // namespace route
