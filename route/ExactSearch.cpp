#include "route/ExactSearch.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "car/PreferenceOrder.h"
#include "map/MapChars.h"

namespace route {
namespace {

constexpr std::size_t MaxDenseStates = std::size_t{1} << 22;
constexpr std::size_t SparseMarks = std::size_t{1} << 17;
constexpr int Unknown = -1;
constexpr int MostGivenUp = 64;
constexpr std::size_t MostSeenSlots = std::size_t{1} << 20;
constexpr int Never = INT_MAX / 2;

std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

Acceleration Preferred(std::size_t index)
{
    return {car::PreferenceOrder[index].x, car::PreferenceOrder[index].y};
}

} // namespace

// One state tried: the 128-bit hash of (position, velocity, cells landed on), the fewest (lines, stops)
// it was tried with, and under which bound.
struct ExactSearch::Seen {
    std::uint64_t hash[2] = {0, 0};
    std::int32_t lines = 0;
    std::int32_t stops = 0;
    std::int32_t bound = -1;
};

ExactSearch::ExactSearch(const Track& track, const StateSpace& space, const LowerBound& bound, const StopTest& stops,
                         PlanBudget& budget, std::function<void(int, int)> deepened)
    : track_(track), space_(space), bound_(bound), stops_(stops), budget_(budget), deepened_(std::move(deepened))
{
    const std::size_t velocities =
        static_cast<std::size_t>(2 * space.MaxVx() + 1) * static_cast<std::size_t>(2 * space.MaxVy() + 1);
    dense_ = track.CellCount() * velocities <= MaxDenseStates;
    // As many slots as a small map's drives could fill in a few seconds, so that a small map stays cheap.
    while (seenSlots_ < MostSeenSlots && seenSlots_ < track.CellCount() * 256)
        seenSlots_ *= 2;
    bytes_ = track.CellCount() + seenSlots_ * sizeof(Seen) +
             (dense_ ? track.CellCount() * velocities * (sizeof(std::uint32_t) + sizeof(State))
                     : SparseMarks * (sizeof(Mark) + sizeof(State)));
    budget_.Take(bytes_);
    landed_.assign(track.CellCount(), 0);
    seen_.resize(seenSlots_);
    if (dense_) {
        stamp_.assign(track.CellCount() * velocities, 0);
        queue_.reserve(track.CellCount() * velocities);
    } else {
        sparse_.resize(SparseMarks);
        queue_.reserve(SparseMarks);
    }
}

ExactSearch::~ExactSearch()
{
    budget_.Give(bytes_);
}

void ExactSearch::Run(const Origin& origin, int atLeast, FirstRoute& best, int& proven)
{
    best_ = &best;
    drive_.emplace(track_, map::MapPoint{static_cast<int>(origin.x), static_cast<int>(origin.y)},
                   map::MapPoint{static_cast<int>(origin.vx), static_cast<int>(origin.vy)});
    for (int bound = std::max(atLeast, 1);;) {
        proven = bound;
        const bool cutOff = Deepen(bound);
        // Every route of fewer lines was searched before, so a route found now has the fewest.
        if ((best.found && best.lines <= bound) || !cutOff) {
            proven = best.found ? best.lines : bound;
            return;
        }
        // A known route ends the deepening at its own lines, where only fewer stops can beat it.
        bound = best.found ? std::min(nextBound_, best.lines) : nextBound_;
    }
}

// Every route of at most `bound` lines. False when nothing was cut off by the bound: no longer route
// exists either.
bool ExactSearch::Deepen(int bound)
{
    bound_lines_ = bound;
    nextBound_ = Never;
    path_.clear();
    deepened_(bound, best_->found ? best_->lines : 0);
    Visit(0, 0);
    return nextBound_ != Never;
}

void ExactSearch::Visit(int lines, int stops)
{
    budget_.Tick();
    ++tried_;
    if (Repeats(lines, stops))
        return;
    RouteDrive& drive = *drive_;
    const map::MapPoint v = drive.Velocity();
    if (drive.BoxedIn()) {
        if (v.x == 0 && v.y == 0)
            return; // a stop at rest changes nothing
        const map::MapPoint p = drive.Position();
        const int toGoal = ToGoal({p.x, p.y, 0, 0}, bound_lines_ - lines - 1);
        if (toGoal >= Never || lines + 1 + toGoal > bound_lines_) {
            nextBound_ = std::min(nextBound_, lines + 1 + toGoal);
            return;
        }
        drive.Stop();
        path_.push_back({0, 0});
        Visit(lines + 1, stops + 1);
        path_.pop_back();
        drive.Unstop(v);
        return;
    }
    for (std::size_t m = 0; m < car::PreferenceOrder.size(); ++m)
        TryMove(Preferred(m), lines, stops);
}

void ExactSearch::TryMove(Acceleration a, int lines, int stops)
{
    RouteDrive& drive = *drive_;
    const Landing landing = drive.Classify(a);
    if (landing == Landing::Goal) {
        FirstRoute& best = *best_;
        if (!best.found || std::pair(lines + 1, stops) < std::pair(best.lines, best.stops)) {
            best.found = true;
            best.route = path_;
            best.route.push_back(a);
            best.lines = lines + 1;
            best.stops = stops;
        }
        return;
    }
    if (landing != Landing::Free)
        return;
    const map::MapPoint p = drive.Position();
    const map::MapPoint v = drive.Velocity();
    const State next{p.x + v.x + a.x, p.y + v.y + a.y, v.x + a.x, v.y + a.y};
    const int limit = bound_lines_ - lines - 1;
    // Beating the best known route needs fewer lines, or as many and fewer stops.
    const bool canBeat = !best_->found || lines + 1 < best_->lines || stops < best_->stops;
    if (!canBeat)
        return;
    drive.Move(a);
    Land({next.x, next.y}, true);
    const int toGoal = ToGoal(next, limit);
    const bool beatsBest = !best_->found || lines + 1 + toGoal < best_->lines ||
                           (lines + 1 + toGoal == best_->lines && stops < best_->stops);
    if (toGoal < Never && lines + 1 + toGoal <= bound_lines_ && beatsBest) {
        path_.push_back(a);
        Visit(lines + 1, stops);
        path_.pop_back();
    } else if (toGoal < Never && lines + 1 + toGoal > bound_lines_) {
        nextBound_ = std::min(nextBound_, lines + 1 + toGoal);
    }
    Land({next.x, next.y}, false);
    drive.Unmove(a);
}

// A lower bound on the lines from `s` to a goal with the cells landed on as walls; Never when no goal
// can be reached. `limit`: the lines that are left under the bound; a bound beyond it is cut there.
int ExactSearch::ToGoal(const State& s, int limit)
{
    const int jumps = bound_.At(s);
    if (jumps == 0)
        return Never;
    // On a large map the relaxed search pays where the drive is shut in a small part of it; where it
    // keeps running into its limit instead, it is left off.
    const bool onTheMap = map::IsInsideMap(s.x, s.y, track_.Width(), track_.Height());
    if (jumps > limit || !onTheMap || !space_.Holds(s.x, s.y, s.vx, s.vy) || givenUp_ >= MostGivenUp)
        return jumps;
    const int relaxed = Relaxed(s, limit);
    givenUp_ += relaxed == Unknown ? 1 : 0;
    return relaxed == Unknown ? jumps : std::max(jumps, relaxed);
}

// Breadth first from `from` over (position, velocity), landing twice allowed except on the cells this
// drive has landed on, a stop wherever the nine cells ahead could all be blocked: the fewest lines to a
// goal (at most limit + 1, which stands for "more than limit"), or Never.
int ExactSearch::Relaxed(const State& from, int limit)
{
    if (++generation_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        std::fill(sparse_.begin(), sparse_.end(), Mark{});
        generation_ = 1;
    }
    queue_.clear();
    queue_.push_back(from);
    Fresh(from);
    for (std::size_t begin = 0, depth = 0; begin < queue_.size(); ++depth) {
        if (static_cast<int>(depth) > limit)
            return limit + 1;
        const std::size_t end = queue_.size();
        for (std::size_t i = begin; i < end; ++i) {
            budget_.Tick();
            const State s = queue_[i];
            if (!dense_ && queue_.size() + 10 > SparseMarks / 2)
                return Unknown; // too far to search at every branch: the static bound must do
            if (stops_.Stops(s, StopReading::Loose) && Fresh({s.x, s.y, 0, 0}))
                queue_.push_back({s.x, s.y, 0, 0});
            for (const auto& pa : car::PreferenceOrder) {
                const State next{s.x + s.vx + pa.x, s.y + s.vy + pa.y, s.vx + pa.x, s.vy + pa.y};
                const char c = track_.At(next.x, next.y);
                if (c == map::Goal)
                    return static_cast<int>(depth) + 1;
                if (map::IsFree(c) && !landed_[track_.CellIndex(next.x, next.y)] && Fresh(next))
                    queue_.push_back(next);
            }
        }
        begin = end;
    }
    return Never;
}

// Marks `s` as reached by this relaxed search; false when it was already.
bool ExactSearch::Fresh(const State& s)
{
    if (!space_.Holds(s.x, s.y, s.vx, s.vy))
        throw std::logic_error("planner: a velocity beyond what the map allows");
    if (dense_) {
        const std::size_t cell = track_.CellIndex(s.x, s.y);
        const auto spanVy = static_cast<std::size_t>(2 * space_.MaxVy() + 1);
        const auto spanVx = static_cast<std::size_t>(2 * space_.MaxVx() + 1);
        const std::size_t i = (cell * spanVx + static_cast<std::size_t>(s.vx + space_.MaxVx())) * spanVy +
                              static_cast<std::size_t>(s.vy + space_.MaxVy());
        if (stamp_[i] == generation_)
            return false;
        stamp_[i] = generation_;
        return true;
    }
    const std::uint64_t key = space_.Key(s);
    for (std::size_t i = Mix(key) & (SparseMarks - 1);; i = (i + 1) & (SparseMarks - 1)) {
        Mark& mark = sparse_[i];
        if (mark.generation != generation_) {
            mark = {key, generation_};
            return true;
        }
        if (mark.key == key)
            return false;
    }
}

bool ExactSearch::Repeats(int lines, int stops)
{
    const map::MapPoint p = drive_->Position();
    const map::MapPoint v = drive_->Velocity();
    const std::uint64_t state =
        Mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32) | static_cast<std::uint32_t>(p.y)) ^
        Mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.x)) << 32 | static_cast<std::uint32_t>(v.y)) + 1);
    const std::uint64_t hash[2] = {landedHash_[0] ^ state, landedHash_[1] ^ Mix(state)};
    Seen& seen = seen_[hash[0] & (seenSlots_ - 1)];
    if (seen.bound == bound_lines_ && seen.hash[0] == hash[0] && seen.hash[1] == hash[1]) {
        if (seen.lines <= lines && seen.stops <= stops)
            return true;
    }
    // One slot per hash: a newer state takes it over, which only prunes less.
    seen = Seen{{hash[0], hash[1]}, lines, stops, bound_lines_};
    return false;
}

void ExactSearch::Land(const map::MapPoint& p, bool on)
{
    if (track_.At(p.x, p.y) == map::Goal)
        return;
    const std::size_t cell = track_.CellIndex(p.x, p.y);
    landed_[cell] = on ? 1 : 0;
    landedHash_[0] ^= Mix(cell * 2 + 1);
    landedHash_[1] ^= Mix(cell * 2 + 2);
}

} // namespace route
