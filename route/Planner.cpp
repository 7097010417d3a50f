#include "route/Planner.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

#include "map/MapChars.h"

namespace route {
namespace {

// The window's order of preference, so that among equally short routes the one it would like wins.
constexpr Acceleration Moves[9] = {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, 0}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};
constexpr unsigned StartMarker = 15;
constexpr std::uint64_t ProgressEvery = 1u << 16;

struct OverBudget {};

// The fastest a vehicle that started at rest can go along an axis of `length` cells: reaching speed v
// from 0 covers at least 1 + 2 + ... + v cells, all inside the map.
int MaxSpeed(int length)
{
    int speed = 0;
    while (static_cast<long long>(speed + 1) * (speed + 2) / 2 <= length - 1)
        ++speed;
    return speed;
}

struct Box {
    long long x0 = LLONG_MAX, x1 = LLONG_MIN, y0 = LLONG_MAX, y1 = LLONG_MIN;
};

// A lower bound on the moves from (x, y) at velocity (vx, vy) to a goal: after t moves the vehicle can
// stand anywhere within t(t+1)/2 cells of where its velocity alone takes it, on each axis, and nowhere
// else, so no goal is reached before both axes can meet the goals' bounding box at the same t.
// Never more than one plus the bound of any state one move on, so a best-first search settles each
// state at its fewest moves.
int MovesToGoals(const Box& goals, long long x, long long y, long long vx, long long vy)
{
    for (long long t = 1;; ++t) {
        const long long reach = t * (t + 1) / 2;
        const long long cx = x + t * vx;
        const long long cy = y + t * vy;
        if (cx - reach <= goals.x1 && cx + reach >= goals.x0 && cy - reach <= goals.y1 && cy + reach >= goals.y0)
            return static_cast<int>(t);
    }
}

Box GoalBox(const Track& track)
{
    Box box;
    for (int y = 1; y <= track.Height(); ++y) {
        for (int x = 1; x <= track.Width(); ++x) {
            if (track.At(x, y) == map::Goal) {
                box.x0 = std::min<long long>(box.x0, x);
                box.x1 = std::max<long long>(box.x1, x);
                box.y0 = std::min<long long>(box.y0, y);
                box.y1 = std::max<long long>(box.y1, y);
            }
        }
    }
    return box;
}

// What the searches hold, against the budget.
class Memory {
public:
    explicit Memory(std::size_t budget) : budget_(budget) {}
    // Before `bytes` more are taken.
    void Take(std::size_t bytes)
    {
        if (bytes > budget_ || held_ > budget_ - bytes)
            throw OverBudget{};
        held_ += bytes;
        peak_ = std::max(peak_, held_);
    }
    void Give(std::size_t bytes) { held_ -= std::min(bytes, held_); }
    std::size_t Held() const { return held_; }
    std::size_t Peak() const { return peak_; }

private:
    std::size_t budget_;
    std::size_t held_ = 0;
    std::size_t peak_ = 0;
};

// A vector whose growth is charged to the budget before it happens, the old buffer included.
template <class T>
class BudgetVector {
public:
    explicit BudgetVector(Memory& memory) : memory_(&memory) {}
    BudgetVector(BudgetVector&& other) noexcept
        : memory_(other.memory_), items_(std::move(other.items_)), charged_(std::exchange(other.charged_, 0))
    {
    }
    ~BudgetVector() { Release(); }
    BudgetVector& operator=(BudgetVector&&) = delete;

    void push_back(T value)
    {
        if (items_.size() == items_.capacity()) {
            const std::size_t grown = std::max<std::size_t>(16, items_.capacity() * 2);
            memory_->Take(grown * sizeof(T));
            items_.reserve(grown);
            memory_->Give(charged_);
            charged_ = grown * sizeof(T);
        }
        items_.push_back(value);
    }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    T& back() { return items_.back(); }
    void pop_back() { items_.pop_back(); }
    void Release()
    {
        std::vector<T>().swap(items_);
        memory_->Give(charged_);
        charged_ = 0;
    }

private:
    Memory* memory_;
    std::vector<T> items_;
    std::size_t charged_ = 0;
};

// The states of the first search in one open-addressing table of 8-byte slots:
// key + 1 (36 bits) | moves from the start (22 bits) | arriving move (4 bits) | settled (1 bit).
class StateTable {
public:
    static constexpr std::uint64_t MaxKey = (std::uint64_t{1} << 36) - 2;
    static constexpr std::uint32_t MaxMoves = (1u << 22) - 1;

    explicit StateTable(Memory& memory) : memory_(memory) { Grow(); }
    ~StateTable() { memory_.Give(slots_.size() * sizeof(std::uint64_t)); }
    StateTable(const StateTable&) = delete;
    StateTable& operator=(const StateTable&) = delete;

    static std::uint64_t KeyOf(std::uint64_t slot) { return (slot >> 28) - 1; }
    static std::uint32_t MovesOf(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 6) & MaxMoves; }
    static unsigned ArrivalOf(std::uint64_t slot) { return static_cast<unsigned>(slot >> 2) & 15u; }
    static bool Settled(std::uint64_t slot) { return (slot & 2u) != 0; }
    static std::uint64_t Slot(std::uint64_t key, std::uint32_t moves, unsigned arrival)
    {
        return ((key + 1) << 28) | (std::uint64_t{moves} << 6) | (std::uint64_t{arrival} << 2);
    }

    // The slot of `key`; 0 in it when the key is new (the caller then fills it).
    std::uint64_t& Find(std::uint64_t key)
    {
        if ((count_ + 1) * 10 > slots_.size() * 7)
            Grow();
        std::uint64_t& slot = Probe(key);
        if (slot == 0)
            ++count_;
        return slot;
    }
    // `key` is in the table.
    std::uint64_t& At(std::uint64_t key) { return Probe(key); }

private:
    static std::uint64_t Hash(std::uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return key;
    }

    std::uint64_t& Probe(std::uint64_t key)
    {
        const std::uint64_t mask = slots_.size() - 1;
        for (std::uint64_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            std::uint64_t& slot = slots_[i];
            if (slot == 0 || KeyOf(slot) == key)
                return slot;
        }
    }

    void Grow()
    {
        const std::size_t size = slots_.empty() ? std::size_t{1} << 12 : slots_.size() * 2;
        memory_.Take(size * sizeof(std::uint64_t));
        std::vector<std::uint64_t> old(size, 0);
        old.swap(slots_);
        for (const std::uint64_t slot : old)
            if (slot != 0)
                Probe(KeyOf(slot)) = slot;
        memory_.Give(old.size() * sizeof(std::uint64_t));
    }

    Memory& memory_;
    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

struct State {
    int x, y, vx, vy;
};

// Numbers the states (position, velocity) densely, velocities within what a map allows.
class StateSpace {
public:
    explicit StateSpace(const Track& track)
        : track_(track), maxVx_(MaxSpeed(track.Width())), maxVy_(MaxSpeed(track.Height())),
          spanVx_(2 * maxVx_ + 1), spanVy_(2 * maxVy_ + 1)
    {
    }

    bool Holds(int vx, int vy) const { return std::abs(vx) <= maxVx_ && std::abs(vy) <= maxVy_; }
    std::uint64_t Key(const State& s) const
    {
        return (static_cast<std::uint64_t>(track_.CellIndex(s.x, s.y)) * spanVx_ + (s.vx + maxVx_)) * spanVy_ +
               (s.vy + maxVy_);
    }
    State Decode(std::uint64_t key) const
    {
        const int vy = static_cast<int>(key % spanVy_) - maxVy_;
        key /= spanVy_;
        const int vx = static_cast<int>(key % spanVx_) - maxVx_;
        key /= spanVx_;
        const int x = static_cast<int>(key % track_.Width()) + 1;
        const int y = static_cast<int>(key / track_.Width()) + 1;
        return {x, y, vx, vy};
    }
    std::uint64_t KeyCount() const
    {
        return static_cast<std::uint64_t>(track_.CellCount()) * spanVx_ * spanVy_;
    }

private:
    const Track& track_;
    int maxVx_, maxVy_;
    std::uint64_t spanVx_, spanVy_;
};

class Search {
public:
    Search(const Track& track, const PlanOptions& options)
        : track_(track), options_(options), memory_(options.memoryBudget), goals_(GoalBox(track))
    {
    }

    PlanResult Run()
    {
        PlanResult result;
        try {
            if (!track_.Start()) {
                result.outcome = PlanOutcome::NoStart;
                return result;
            }
            memory_.Take(track_.CellCount()); // the track itself
            if (!track_.HasGoal() || !Relaxed(result)) {
                result.outcome = PlanOutcome::NoRoute;
            } else if (LandsOnceOnEach(result.route)) {
                result.outcome = PlanOutcome::Route;
            } else {
                result.exactSearch = true;
                result.outcome = Exact(result) ? PlanOutcome::Route : PlanOutcome::NoRoute;
            }
        } catch (const OverBudget&) {
            result = PlanResult{};
            result.outcome = PlanOutcome::OverBudget;
        }
        result.settled = settled_;
        result.peakBytes = memory_.Peak();
        if (result.outcome != PlanOutcome::Route)
            result.route.clear();
        return result;
    }

private:
    void Settle(int bound)
    {
        if (++settled_ % ProgressEvery == 0 && options_.progress)
            options_.progress({settled_, bound, memory_.Held()});
    }

    int Bound(const State& s) const { return MovesToGoals(goals_, s.x, s.y, s.vx, s.vy); }

    // Best first over (position, velocity), landing twice allowed. Fills the route and its length.
    bool Relaxed(PlanResult& result)
    {
        const StateSpace space(track_);
        if (space.KeyCount() > StateTable::MaxKey)
            throw OverBudget{};
        StateTable table(memory_);
        // Open states by their bound on the whole route (moves so far plus MovesToGoals); each bucket a
        // stack, so that among equal bounds the state farthest from the start goes first.
        std::vector<BudgetVector<std::uint64_t>> open;
        const auto push = [&](int f, std::uint64_t key) {
            while (open.size() <= static_cast<std::size_t>(f)) {
                memory_.Take(sizeof(BudgetVector<std::uint64_t>));
                open.emplace_back(memory_);
            }
            open[static_cast<std::size_t>(f)].push_back(key);
        };

        const State start{track_.Start()->x, track_.Start()->y, 0, 0};
        const std::uint64_t startKey = space.Key(start);
        table.Find(startKey) = StateTable::Slot(startKey, 0, StartMarker);
        push(Bound(start), startKey);

        std::uint32_t bestGoal = UINT32_MAX;
        std::uint64_t goalFrom = 0;
        unsigned goalMove = 0;
        for (std::size_t f = 0; f < open.size() && bestGoal > f; ++f) {
            // Pushing may grow `open`, so the bucket is looked up afresh each time.
            while (!open[f].empty()) {
                const std::uint64_t key = open[f].back();
                open[f].pop_back();
                std::uint64_t& slot = table.At(key);
                if (StateTable::Settled(slot))
                    continue;
                slot |= 2u;
                Settle(static_cast<int>(f));
                const std::uint32_t moves = StateTable::MovesOf(slot);
                if (moves + 1 > StateTable::MaxMoves)
                    throw OverBudget{};
                const State s = space.Decode(key);
                for (unsigned m = 0; m < 9; ++m) {
                    const State next{s.x + s.vx + Moves[m].x, s.y + s.vy + Moves[m].y, s.vx + Moves[m].x,
                                     s.vy + Moves[m].y};
                    const char cell = track_.At(next.x, next.y);
                    if (cell == map::Goal) {
                        if (moves + 1 < bestGoal) {
                            bestGoal = moves + 1;
                            goalFrom = key;
                            goalMove = m;
                        }
                        continue;
                    }
                    if (!IsLandable(cell))
                        continue;
                    if (!space.Holds(next.vx, next.vy))
                        throw std::logic_error("planner: a velocity beyond what the map allows");
                    const std::uint64_t nextKey = space.Key(next);
                    std::uint64_t& nextSlot = table.Find(nextKey);
                    if (nextSlot != 0 && StateTable::MovesOf(nextSlot) <= moves + 1)
                        continue;
                    nextSlot = StateTable::Slot(nextKey, moves + 1, m);
                    push(static_cast<int>(moves + 1) + Bound(next), nextKey);
                }
            }
            open[f].Release();
        }
        if (bestGoal == UINT32_MAX)
            return false;

        result.lowerBound = static_cast<int>(bestGoal);
        std::vector<Acceleration> backwards{Moves[goalMove]};
        for (std::uint64_t key = goalFrom;;) {
            const unsigned arrival = StateTable::ArrivalOf(table.At(key));
            if (arrival == StartMarker)
                break;
            const Acceleration a = Moves[arrival];
            backwards.push_back(a);
            const State s = space.Decode(key);
            key = space.Key({s.x - s.vx, s.y - s.vy, s.vx - a.x, s.vy - a.y});
        }
        result.route.assign(backwards.rbegin(), backwards.rend());
        return true;
    }

    bool LandsOnceOnEach(const std::vector<Acceleration>& route) const
    {
        RouteDrive drive(track_);
        for (const Acceleration a : route) {
            const Landing landing = drive.Classify(a);
            if (landing != Landing::Free && landing != Landing::Goal)
                return false;
            drive.Move(a);
        }
        return drive.OnGoal();
    }

    // Depth first under the full rules, the bound on the route's length deepened from the lower bound.
    bool Exact(PlanResult& result)
    {
        memory_.Take(track_.CellCount()); // the cells landed on
        RouteDrive drive(track_);
        for (int bound = result.lowerBound;;) {
            int nextBound = INT_MAX;
            if (Deepen(drive, bound, nextBound, result.route))
                return true;
            if (nextBound == INT_MAX)
                return false;
            bound = nextBound;
        }
    }

    // Every route of at most `bound` moves whose bound allows it; the first that reaches a goal wins.
    // `nextBound` becomes the least bound beyond `bound` that was cut off.
    bool Deepen(RouteDrive& drive, int bound, int& nextBound, std::vector<Acceleration>& route)
    {
        route.clear();
        BudgetVector<unsigned> next(memory_); // per depth, the next move to try
        next.push_back(0);
        while (!next.empty()) {
            const int depth = static_cast<int>(next.size()) - 1;
            if (next.back() == 9) {
                next.pop_back();
                if (!route.empty()) {
                    drive.Unmove(route.back());
                    route.pop_back();
                }
                continue;
            }
            const Acceleration a = Moves[next.back()++];
            const Landing landing = drive.Classify(a);
            if (landing == Landing::Goal && depth + 1 <= bound) {
                route.push_back(a);
                return true;
            }
            if (landing != Landing::Free)
                continue;
            const map::MapPoint p = drive.Position();
            const map::MapPoint v = drive.Velocity();
            const State s{p.x + v.x + a.x, p.y + v.y + a.y, v.x + a.x, v.y + a.y};
            const int f = depth + 1 + Bound(s);
            if (f > bound) {
                nextBound = std::min(nextBound, f);
                continue;
            }
            Settle(bound);
            drive.Move(a);
            route.push_back(a);
            next.push_back(0);
        }
        return false;
    }

    const Track& track_;
    const PlanOptions& options_;
    Memory memory_;
    Box goals_;
    std::uint64_t settled_ = 0;
};

} // namespace

PlanResult Plan(const Track& track, const PlanOptions& options)
{
    return Search(track, options).Run();
}

} // namespace route
