#include "route/Planner.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "map/MapChars.h"
#include "route/AxisReach.h"

namespace route {
namespace {

// The window's order of preference, so that among equally short routes the one it would like wins.
constexpr Acceleration Moves[9] = {{1, 1}, {1, 0}, {1, -1}, {0, 1}, {0, 0}, {0, -1}, {-1, 1}, {-1, 0}, {-1, -1}};
constexpr unsigned StopMarker = 9; // the arriving "move" of a state a stop reached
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

// A lower bound on the moves from (x, y) at velocity (vx, vy) to a goal, exact for a relaxation: two
// vehicles of one axis each, in lockstep, each of which may drop its velocity to 0 at any moment for
// free; a goal needs both within the goals' bounding box at the same t >= 1. A stop of the route rules
// drops both at a boxed moment, so no route takes fewer moves. The bound is consistent: a stop keeps it
// (a drop at once reaches what the state at rest reaches), and a move to (x + vx', y + vy') at velocity
// v' = v + a is never more than one below it, as a drop after s moves from there reaches a part of what
// a drop after s + 1 moves reaches from here (centres (s + 1) a apart, the reach here s + 1 wider). So
// a best-first search settles each state at its fewest moves, and the bound of a state one move on is
// never below `atLeast`, the bound here less one, so that the search for it may start there. Whatever
// reaches the box at t reaches it at t + 1 (drop, then stand still), so the first t found is the bound.
int MovesToGoals(const Box& goals, long long x, long long y, long long vx, long long vy, int atLeast = 1)
{
    for (long long t = std::max(atLeast, 1);; ++t)
        if (AxisReaches(x, vx, goals.x0, goals.x1, t) && AxisReaches(y, vy, goals.y0, goals.y1, t))
            return static_cast<int>(t);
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
    static constexpr int KeyBits = 35; // a key + 1 fits the slot's 36 bits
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
        key ^= key >> 30;
        key *= 0xbf58476d1ce4e5b9ULL;
        key ^= key >> 27;
        key *= 0x94d049bb133111ebULL;
        key ^= key >> 31;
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

// Where the collision predictor stops a vehicle whatever the drive has landed on: a cell whose nine
// cells around, itself included, are all blocking by the map alone (a cell two or more beyond the
// map's edge always is). A state (p, v) is stopped there when p + v is such a cell.
class StaticStops {
public:
    StaticStops(const Track& track, Memory& memory)
        : width_(track.Width() + 2), height_(track.Height() + 2),
          bytes_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)), memory_(memory)
    {
        memory_.Take(bytes_);
        boxed_.assign(bytes_, 0);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                bool all = true;
                for (int dy = -1; dy <= 1 && all; ++dy)
                    for (int dx = -1; dx <= 1 && all; ++dx)
                        all = IsBlocking(track.At(x + dx, y + dy));
                boxed_[Index(x, y)] = all;
            }
        }
    }
    ~StaticStops() { memory_.Give(bytes_); }
    StaticStops(const StaticStops&) = delete;
    StaticStops& operator=(const StaticStops&) = delete;

    // The state may stop: it is boxed in and moving (a stop at rest would change nothing).
    bool Stops(const State& s) const
    {
        if (s.vx == 0 && s.vy == 0)
            return false;
        const long long x = static_cast<long long>(s.x) + s.vx;
        const long long y = static_cast<long long>(s.y) + s.vy;
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return true;
        return boxed_[Index(static_cast<int>(x), static_cast<int>(y))] != 0;
    }

private:
    // Cells 0 .. Width() + 1 by 0 .. Height() + 1: the map and a border of one cell around it.
    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_, height_;
    std::size_t bytes_;
    Memory& memory_;
    std::vector<std::uint8_t> boxed_;
};

// Numbers the states (position, velocity) as bit fields (x, y, velocity x, velocity y), each as wide as
// the map and the velocities it allows need, so that a key is taken apart without a division.
class StateSpace {
public:
    explicit StateSpace(const Track& track)
        : maxVx_(MaxSpeed(track.Width())), maxVy_(MaxSpeed(track.Height())), bitsVy_(BitsFor(2 * maxVy_ + 1)),
          bitsVx_(BitsFor(2 * maxVx_ + 1)), bitsX_(BitsFor(track.Width())), bitsY_(BitsFor(track.Height()))
    {
    }

    bool Holds(int vx, int vy) const { return std::abs(vx) <= maxVx_ && std::abs(vy) <= maxVy_; }
    int MaxVx() const { return maxVx_; }
    int MaxVy() const { return maxVy_; }
    std::uint64_t Key(const State& s) const
    {
        return (((static_cast<std::uint64_t>(s.y - 1) << bitsX_ | static_cast<std::uint64_t>(s.x - 1)) << bitsVx_ |
                 static_cast<std::uint64_t>(s.vx + maxVx_))
                << bitsVy_) |
               static_cast<std::uint64_t>(s.vy + maxVy_);
    }
    State Decode(std::uint64_t key) const
    {
        const int vy = static_cast<int>(key & Mask(bitsVy_)) - maxVy_;
        key >>= bitsVy_;
        const int vx = static_cast<int>(key & Mask(bitsVx_)) - maxVx_;
        key >>= bitsVx_;
        const int x = static_cast<int>(key & Mask(bitsX_)) + 1;
        const int y = static_cast<int>(key >> bitsX_) + 1;
        return {x, y, vx, vy};
    }
    int KeyBits() const { return bitsY_ + bitsX_ + bitsVx_ + bitsVy_; }

private:
    static int BitsFor(int count)
    {
        int bits = 0;
        while ((1 << bits) < count)
            ++bits;
        return bits;
    }
    static std::uint64_t Mask(int bits) { return (std::uint64_t{1} << bits) - 1; }

    int maxVx_, maxVy_;
    int bitsVy_, bitsVx_, bitsX_, bitsY_;
};

// A second lower bound, one that sees the walls: the fewest moves from a cell to a goal when a move
// may land on any free cell or goal within the fastest speeds the map allows, whatever the velocity.
// Worked out layer by layer from the goals: the cells one move from the last layer are that layer
// grown by the speed box, along the rows and then along the columns. On a large map only the first
// layers are worked out (each costs a pass over the map); a cell beyond them is at least one further.
class JumpBound {
public:
    static constexpr std::uint16_t Unreachable = 0xFFFF;

    JumpBound(const Track& track, Memory& memory)
        : track_(track), memory_(memory), bytes_(track.CellCount() * (sizeof(std::uint16_t) + 3))
    {
        memory_.Take(bytes_);
        const int width = track.Width();
        const int height = track.Height();
        const int reachX = MaxSpeed(width);
        const int reachY = MaxSpeed(height);
        jumps_.assign(track.CellCount(), Unreachable);
        std::vector<std::uint8_t> frontier(track.CellCount(), 0);
        std::vector<std::uint8_t> alongRows(track.CellCount(), 0);
        std::vector<std::uint8_t> grown(track.CellCount(), 0);
        std::vector<int> sums(static_cast<std::size_t>(std::max(width, height)) + 1);
        bool any = false;
        for (int y = 1; y <= height; ++y)
            for (int x = 1; x <= width; ++x)
                if (track.At(x, y) == map::Goal) {
                    jumps_[track.CellIndex(x, y)] = 0;
                    frontier[track.CellIndex(x, y)] = 1;
                    any = true;
                }
        const std::size_t layers = std::max<std::size_t>(8, (std::size_t{1} << 24) / track.CellCount());
        std::uint16_t layer = 1;
        for (; any && layer < Unreachable - 1 && layer <= layers; ++layer) {
            // Within reachX along the row of a frontier cell, then within reachY along the column.
            for (int y = 1; y <= height; ++y) {
                for (int x = 1; x <= width; ++x)
                    sums[x] = sums[x - 1] + frontier[track.CellIndex(x, y)];
                for (int x = 1; x <= width; ++x)
                    alongRows[track.CellIndex(x, y)] =
                        sums[std::min(width, x + reachX)] - sums[std::max(0, x - reachX - 1)] > 0;
            }
            for (int x = 1; x <= width; ++x) {
                for (int y = 1; y <= height; ++y)
                    sums[y] = sums[y - 1] + alongRows[track.CellIndex(x, y)];
                for (int y = 1; y <= height; ++y)
                    grown[track.CellIndex(x, y)] =
                        sums[std::min(height, y + reachY)] - sums[std::max(0, y - reachY - 1)] > 0;
            }
            any = false;
            for (int y = 1; y <= height; ++y) {
                for (int x = 1; x <= width; ++x) {
                    const std::size_t i = track.CellIndex(x, y);
                    frontier[i] = 0;
                    if (!grown[i] || jumps_[i] != Unreachable)
                        continue;
                    const char c = track.At(x, y);
                    // Only a free cell is landed on on the way; the start is where a route sets out.
                    if (map::IsFree(c)) {
                        jumps_[i] = layer;
                        frontier[i] = 1;
                        any = true;
                    } else if (c == map::Start) {
                        jumps_[i] = layer;
                    }
                }
            }
        }
        if (any) {
            // Stopped early: what is not reached yet is at least one layer further, not unreachable.
            for (std::uint16_t& jumps : jumps_)
                jumps = jumps == Unreachable ? layer : jumps;
        }
    }
    ~JumpBound() { memory_.Give(bytes_); }
    JumpBound(const JumpBound&) = delete;
    JumpBound& operator=(const JumpBound&) = delete;

    // 1 <= x <= Width(), 1 <= y <= Height(); Unreachable when no goal can be reached from there.
    int At(int x, int y) const { return jumps_[track_.CellIndex(x, y)]; }

private:
    const Track& track_;
    Memory& memory_;
    std::size_t bytes_;
    std::vector<std::uint16_t> jumps_;
};

// Breadth first over (position, velocity) with landing twice allowed, for a map whose states are few:
// each layer (the states first reached after k moves) is a bit set per velocity over the cells, and one
// shift moves every state of a velocity at once. A state the predictor stops adds the state at rest on
// its cell to the same layer, as a stop is no move. Keeps the layer in which each state on a free cell
// was first reached, and the cells first reached at rest by a stop, to walk a shortest route back.
class LayeredSearch {
public:
    // Used when a layer of every velocity takes at most this many 64-bit words.
    static constexpr std::size_t MaxWords = std::size_t{1} << 13;
    static constexpr std::uint8_t Unseen = 0xFF;

    static bool Fits(const Track& track)
    {
        const StateShape shape(track);
        return shape.blocks * shape.words <= MaxWords;
    }

    LayeredSearch(const Track& track, const StaticStops& stops, Memory& memory)
        : track_(track), stops_(stops), memory_(memory), shape_(track)
    {
        const std::size_t bits = shape_.words * 64;
        cellOf_.assign(bits, -1);
        int cells = 0;
        free_.assign(shape_.words, 0);
        goals_.assign(shape_.words, 0);
        for (int y = 1; y <= track.Height(); ++y) {
            for (int x = 1; x <= track.Width(); ++x) {
                const std::size_t bit = Bit(x, y);
                const char c = track.At(x, y);
                if (map::IsFree(c)) {
                    free_[bit / 64] |= std::uint64_t{1} << (bit % 64);
                    cellOf_[bit] = cells++;
                } else if (c == map::Goal) {
                    goals_[bit / 64] |= std::uint64_t{1} << (bit % 64);
                }
            }
        }
        bytes_ = static_cast<std::size_t>(cells) * (shape_.blocks + 1 + sizeof(std::size_t)) +
                 3 * shape_.blocks * shape_.words * 8 + bits * sizeof(int) + 4 * shape_.words * 8 +
                 shape_.blocks * (9 * sizeof(std::size_t) + 64);
        memory_.Take(bytes_);
        firstLayer_.assign(static_cast<std::size_t>(cells) * shape_.blocks, Unseen);
        stopped_.assign(static_cast<std::size_t>(cells), 0);
        cellCount_ = cells;
        sources_.assign(shape_.blocks * 9, NoBlock);
        for (int vx = -shape_.maxVx; vx <= shape_.maxVx; ++vx) {
            for (int vy = -shape_.maxVy; vy <= shape_.maxVy; ++vy) {
                std::size_t* source = &sources_[Block(vx, vy) * 9];
                for (const Acceleration a : Moves)
                    if (std::abs(vx - a.x) <= shape_.maxVx && std::abs(vy - a.y) <= shape_.maxVy)
                        *source++ = Block(vx - a.x, vy - a.y);
            }
        }
    }
    ~LayeredSearch() { memory_.Give(bytes_); }
    LayeredSearch(const LayeredSearch&) = delete;
    LayeredSearch& operator=(const LayeredSearch&) = delete;

    // false: no goal can be reached; else the route and its moves. Throws OverBudget for a route too
    // long for the layer numbers, so that the caller can search another way.
    bool Run(std::vector<Acceleration>& route, int& moves, std::uint64_t& settled)
    {
        const std::size_t words = shape_.words;
        std::vector<std::uint64_t> layer(shape_.blocks * words, 0);
        std::vector<std::uint64_t> next(shape_.blocks * words, 0);
        std::vector<std::uint64_t> seen(shape_.blocks * words, 0);
        std::vector<std::uint64_t> gathered(words);
        std::vector<std::uint64_t> moved(words);
        std::vector<std::size_t> stopsAt; // the bits of the cells stopped on by the next layer's states
        stopsAt.reserve(static_cast<std::size_t>(cellCount_));
        const map::MapPoint start = *track_.Start();
        const std::size_t startBit = Bit(start.x, start.y);
        layer[Block(0, 0) * words + startBit / 64] |= std::uint64_t{1} << (startBit % 64);

        // For each velocity, the words of the layer that may hold a state of it (none when lo >= hi).
        struct Words {
            std::size_t lo = 0;
            std::size_t hi = 0;
        };
        std::vector<Words> inLayer(shape_.blocks);
        std::vector<Words> inNext(shape_.blocks);
        inLayer[Block(0, 0)] = {startBit / 64, startBit / 64 + 1};
        for (int k = 0; k + 1 < Unseen; ++k) {
            bool any = false;
            for (int vx = -shape_.maxVx; vx <= shape_.maxVx; ++vx) {
                for (int vy = -shape_.maxVy; vy <= shape_.maxVy; ++vy) {
                    // Every state whose move of velocity (vx, vy) is one acceleration away. `gathered`
                    // is zero outside [lo, hi).
                    std::size_t lo = words;
                    std::size_t hi = 0;
                    const std::size_t* sources = &sources_[Block(vx, vy) * 9];
                    for (const std::size_t* source = sources; source != sources + 9 && *source != NoBlock; ++source) {
                        const Words range = inLayer[*source];
                        if (range.lo >= range.hi)
                            continue;
                        const std::uint64_t* from = &layer[*source * words];
                        for (std::size_t w = range.lo; w < range.hi; ++w)
                            gathered[w] |= from[w];
                        lo = std::min(lo, range.lo);
                        hi = std::max(hi, range.hi);
                    }
                    if (lo >= hi)
                        continue;
                    // Moved on by the velocity: a shift of the bits by vy rows and vx columns.
                    const long long offset = static_cast<long long>(vy) * shape_.stride + vx;
                    const long long wordShift = offset >= 0 ? offset / 64 : -((-offset + 63) / 64);
                    const int bitShift = static_cast<int>(offset - wordShift * 64); // 0 .. 63
                    const long long count = static_cast<long long>(words);
                    const auto clamped = [count](long long w) {
                        return static_cast<std::size_t>(std::clamp(w, 0LL, count));
                    };
                    const std::size_t movedLo = clamped(static_cast<long long>(lo) + wordShift);
                    const std::size_t movedHi = clamped(static_cast<long long>(hi) + wordShift + 1);
                    for (std::size_t w = movedLo; w < movedHi; ++w) {
                        const long long from = static_cast<long long>(w) - wordShift;
                        const auto at = [&](long long i) {
                            return i >= 0 && i < count ? gathered[static_cast<std::size_t>(i)] : std::uint64_t{0};
                        };
                        const std::uint64_t a = at(from);
                        const std::uint64_t b = at(from - 1);
                        moved[w] = bitShift == 0 ? a : (a << bitShift) | (b >> (64 - bitShift));
                    }
                    std::fill(gathered.begin() + static_cast<std::ptrdiff_t>(lo),
                              gathered.begin() + static_cast<std::ptrdiff_t>(hi), 0);

                    std::uint64_t* target = &next[Block(vx, vy) * words];
                    std::uint64_t* known = &seen[Block(vx, vy) * words];
                    Words fresh{words, 0};
                    for (std::size_t w = movedLo; w < movedHi; ++w) {
                        if (const std::uint64_t atGoal = moved[w] & goals_[w]) {
                            const std::size_t bit = w * 64 + static_cast<std::size_t>(std::countr_zero(atGoal));
                            WalkBack(bit, vx, vy, k, route);
                            moves = k + 1;
                            return true;
                        }
                        target[w] = moved[w] & free_[w] & ~known[w];
                        known[w] |= target[w];
                        if (target[w] != 0) {
                            fresh.lo = std::min(fresh.lo, w);
                            fresh.hi = w + 1;
                        }
                    }
                    if (fresh.lo >= fresh.hi)
                        continue;
                    inNext[Block(vx, vy)] = fresh;
                    any = true;
                    for (std::size_t w = fresh.lo; w < fresh.hi; ++w) {
                        for (std::uint64_t bits = target[w]; bits != 0; bits &= bits - 1) {
                            const std::size_t bit = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                            const int cell = cellOf_[bit];
                            firstLayer_[State(cell, vx, vy)] = static_cast<std::uint8_t>(k + 1);
                            ++settled;
                            if (stopped_[static_cast<std::size_t>(cell)] == 0 &&
                                firstLayer_[State(cell, 0, 0)] == Unseen && stops_.Stops(StateAt(bit, vx, vy))) {
                                stopped_[static_cast<std::size_t>(cell)] = 1;
                                stopsAt.push_back(bit);
                            }
                        }
                    }
                }
            }
            // The stops, at rest in the same layer, unless a move reached them there first.
            const std::size_t atRest = Block(0, 0);
            for (const std::size_t bit : stopsAt) {
                const int cell = cellOf_[bit];
                if (firstLayer_[State(cell, 0, 0)] != Unseen) {
                    stopped_[static_cast<std::size_t>(cell)] = 0;
                    continue;
                }
                const std::size_t w = bit / 64;
                const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
                next[atRest * words + w] |= mask;
                seen[atRest * words + w] |= mask;
                Words& range = inNext[atRest];
                range =
                    range.lo >= range.hi ? Words{w, w + 1} : Words{std::min(range.lo, w), std::max(range.hi, w + 1)};
                firstLayer_[State(cell, 0, 0)] = static_cast<std::uint8_t>(k + 1);
                ++settled;
                any = true;
            }
            stopsAt.clear();
            if (!any)
                return false;
            layer.swap(next);
            inLayer.swap(inNext);
            // What is now `next` held the layer before: cleared where it held anything.
            for (std::size_t block = 0; block < shape_.blocks; ++block) {
                const Words range = inNext[block];
                std::fill(next.begin() + static_cast<std::ptrdiff_t>(block * words + std::min(range.lo, range.hi)),
                          next.begin() + static_cast<std::ptrdiff_t>(block * words + range.hi), 0);
                inNext[block] = {};
            }
        }
        throw OverBudget{};
    }

private:
    struct StateShape {
        explicit StateShape(const Track& track)
            : maxVx(MaxSpeed(track.Width())), maxVy(MaxSpeed(track.Height())),
              blocks(static_cast<std::size_t>(2 * maxVx + 1) * (2 * maxVy + 1)),
              // A margin as wide as the fastest speed after every row, so that a shift along x never
              // carries a cell into the next row's map.
              stride(track.Width() + maxVx), words((static_cast<std::size_t>(track.Height()) * stride + 63) / 64)
        {
        }
        int maxVx, maxVy;
        std::size_t blocks;
        int stride;
        std::size_t words;
    };

    std::size_t Bit(int x, int y) const
    {
        return static_cast<std::size_t>(y - 1) * shape_.stride + static_cast<std::size_t>(x - 1);
    }
    std::size_t Block(int vx, int vy) const
    {
        return static_cast<std::size_t>(vx + shape_.maxVx) * (2 * shape_.maxVy + 1) + (vy + shape_.maxVy);
    }
    std::size_t State(int cell, int vx, int vy) const
    {
        return static_cast<std::size_t>(cell) * shape_.blocks + Block(vx, vy);
    }
    route::State StateAt(std::size_t bit, int vx, int vy) const
    {
        return {static_cast<int>(bit % shape_.stride) + 1, static_cast<int>(bit / shape_.stride) + 1, vx, vy};
    }

    // The goal at `bit`, landed on with velocity (vx, vy) by move k + 1: back through the layers.
    void WalkBack(std::size_t bit, int vx, int vy, int k, std::vector<Acceleration>& route) const
    {
        std::vector<Acceleration> backwards;
        int x = static_cast<int>(bit % shape_.stride) + 1;
        int y = static_cast<int>(bit / shape_.stride) + 1;
        const map::MapPoint start = *track_.Start();
        for (; k >= 0; --k) {
            const int fromX = x - vx;
            const int fromY = y - vy;
            for (const Acceleration a : Moves) {
                const int pvx = vx - a.x;
                const int pvy = vy - a.y;
                const bool fromStart = k == 0 && fromX == start.x && fromY == start.y && pvx == 0 && pvy == 0;
                const bool fromLayer = k > 0 && std::abs(pvx) <= shape_.maxVx && std::abs(pvy) <= shape_.maxVy &&
                                       map::IsInsideMap(fromX, fromY, track_.Width(), track_.Height()) &&
                                       cellOf_[Bit(fromX, fromY)] >= 0 &&
                                       firstLayer_[State(cellOf_[Bit(fromX, fromY)], pvx, pvy)] == k;
                if (fromStart || fromLayer) {
                    backwards.push_back(a);
                    x = fromX;
                    y = fromY;
                    vx = pvx;
                    vy = pvy;
                    break;
                }
            }
            if (k > 0 && vx == 0 && vy == 0 && stopped_[static_cast<std::size_t>(cellOf_[Bit(x, y)])] != 0)
                StopBack(x, y, k, vx, vy, backwards);
        }
        route.assign(backwards.rbegin(), backwards.rend());
    }

    // (x, y) at rest was first reached in layer k by a stop: the state of that layer that stopped there.
    void StopBack(int x, int y, int k, int& vx, int& vy, std::vector<Acceleration>& backwards) const
    {
        const int cell = cellOf_[Bit(x, y)];
        for (int ux = -shape_.maxVx; ux <= shape_.maxVx; ++ux) {
            for (int uy = -shape_.maxVy; uy <= shape_.maxVy; ++uy) {
                if (firstLayer_[State(cell, ux, uy)] == k && stops_.Stops({x, y, ux, uy})) {
                    backwards.push_back({0, 0});
                    vx = ux;
                    vy = uy;
                    return;
                }
            }
        }
        throw std::logic_error("planner: a stop without the state that stopped");
    }

    const Track& track_;
    const StaticStops& stops_;
    Memory& memory_;
    StateShape shape_;
    std::vector<int> cellOf_; // by bit: the free cell's number, -1 for any other cell
    std::vector<std::uint64_t> free_;
    std::vector<std::uint64_t> goals_;
    std::vector<std::uint8_t> firstLayer_; // by State(): Unseen, or the layer
    std::vector<std::uint8_t> stopped_;    // by free cell: first reached at rest by a stop
    static constexpr std::size_t NoBlock = SIZE_MAX;
    std::vector<std::size_t> sources_; // by velocity, 9 each: the velocities one acceleration before
    int cellCount_ = 0;
    std::size_t bytes_ = 0;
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
            stops_.emplace(track_, memory_);
            if (!track_.HasGoal() || !AnyRelaxed(result)) {
                result.outcome = PlanOutcome::NoRoute;
            } else if (KeepsTheRules(result.route, result.lowerBound)) {
                result.moves = result.lowerBound;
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
        if (result.outcome != PlanOutcome::Route) {
            result.route.clear();
            result.moves = 0;
        }
        result.stops = static_cast<int>(result.route.size()) - result.moves;
        return result;
    }

private:
    void Settle(int bound)
    {
        if (++settled_ % ProgressEvery == 0 && options_.progress)
            options_.progress({settled_, bound, memory_.Held()});
    }

    // A lower bound on the moves from `s` to a goal, at least `atLeast` (which must itself be one); 0
    // when no goal can be reached from there. A route of t moves needs t >= the jumps from its cell
    // and the goals' box within reach at exactly t.
    int Bound(const State& s, int atLeast = 1)
    {
        if (!jumpBound_)
            jumpBound_.emplace(track_, memory_);
        const int jumps = jumpBound_->At(s.x, s.y);
        if (jumps == JumpBound::Unreachable)
            return 0;
        return MovesToGoals(goals_, s.x, s.y, s.vx, s.vy, std::max(atLeast, jumps));
    }

    // The fewest moves with landing twice allowed, and a route of that many: layer by layer when the
    // map's states are few, else best first.
    bool AnyRelaxed(PlanResult& result)
    {
        if (options_.layersForSmallMaps && LayeredSearch::Fits(track_)) {
            try {
                LayeredSearch layered(track_, *stops_, memory_);
                return layered.Run(result.route, result.lowerBound, settled_);
            } catch (const OverBudget&) {
                if (memory_.Held() + track_.CellCount() > options_.memoryBudget)
                    throw;
                // A route longer than the layers count: best first decides.
            }
        }
        return Relaxed(result);
    }

    // Best first over (position, velocity), landing twice allowed, a stop where the map alone boxes the
    // vehicle in. Fills the route and its moves.
    bool Relaxed(PlanResult& result)
    {
        const StateSpace space(track_);
        // A map of at most 4096 x 255 cells needs 34 bits.
        if (space.KeyBits() > StateTable::KeyBits)
            throw std::logic_error("planner: a map larger than a state key holds");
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
        const int startBound = Bound(start);
        if (startBound == 0)
            return false;
        table.Find(startKey) = StateTable::Slot(startKey, 0, StartMarker);
        push(startBound, startKey);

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
                const int bound = static_cast<int>(f) - static_cast<int>(moves); // this state's own
                if (stops_->Stops(s)) {
                    // No move: the same moves, at rest, and a bound no lower than this one.
                    const State stopped{s.x, s.y, 0, 0};
                    const int stoppedBound = Bound(stopped, bound);
                    const std::uint64_t stoppedKey = space.Key(stopped);
                    if (stoppedBound != 0) {
                        std::uint64_t& stoppedSlot = table.Find(stoppedKey);
                        if (stoppedSlot == 0 || StateTable::MovesOf(stoppedSlot) > moves) {
                            stoppedSlot = StateTable::Slot(stoppedKey, moves, StopMarker);
                            push(static_cast<int>(moves) + stoppedBound, stoppedKey);
                        }
                    }
                    continue; // boxed in: no move lands
                }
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
                    const int nextBound = Bound(next, bound - 1);
                    if (nextBound == 0)
                        continue;
                    const std::uint64_t nextKey = space.Key(next);
                    std::uint64_t& nextSlot = table.Find(nextKey);
                    if (nextSlot != 0 && StateTable::MovesOf(nextSlot) <= moves + 1)
                        continue;
                    nextSlot = StateTable::Slot(nextKey, moves + 1, m);
                    push(static_cast<int>(moves + 1) + nextBound, nextKey);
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
            if (arrival == StopMarker) {
                backwards.push_back({0, 0});
                key = StoppedFrom(space, table, key);
                continue;
            }
            const Acceleration a = Moves[arrival];
            backwards.push_back(a);
            const State s = space.Decode(key);
            key = space.Key({s.x - s.vx, s.y - s.vy, s.vx - a.x, s.vy - a.y});
        }
        result.route.assign(backwards.rbegin(), backwards.rend());
        return true;
    }

    // The state of the same moves that a stop at rest on `key`'s cell came from.
    std::uint64_t StoppedFrom(const StateSpace& space, StateTable& table, std::uint64_t key) const
    {
        const State at = space.Decode(key);
        const std::uint32_t moves = StateTable::MovesOf(table.At(key));
        for (int vx = -space.MaxVx(); vx <= space.MaxVx(); ++vx) {
            for (int vy = -space.MaxVy(); vy <= space.MaxVy(); ++vy) {
                const State from{at.x, at.y, vx, vy};
                if (!stops_->Stops(from))
                    continue;
                const std::uint64_t slot = table.At(space.Key(from));
                if (slot != 0 && StateTable::Settled(slot) && StateTable::MovesOf(slot) == moves)
                    return space.Key(from);
            }
        }
        throw std::logic_error("planner: a stop without the state that stopped");
    }

    // The route read as the log check reads it ("0,0" at a boxed moment is a stop) lands on every cell
    // at most once, ends on a goal and takes `moves` moves.
    bool KeepsTheRules(const std::vector<Acceleration>& route, int moves)
    {
        RouteDrive drive(track_);
        for (const Acceleration a : route) {
            if (a == Acceleration{0, 0} && drive.BoxedIn()) {
                drive.Stop();
                continue;
            }
            const Landing landing = drive.Classify(a);
            if (landing != Landing::Free && landing != Landing::Goal)
                return false;
            drive.Move(a);
            --moves;
        }
        return drive.OnGoal() && moves == 0;
    }

    // Depth first under the full rules, the bound on the route's moves deepened from the lower bound.
    bool Exact(PlanResult& result)
    {
        memory_.Take(track_.CellCount()); // the cells landed on
        RouteDrive drive(track_);
        for (int bound = result.lowerBound;;) {
            int nextBound = INT_MAX;
            if (Deepen(drive, bound, nextBound, result))
                return true;
            if (nextBound == INT_MAX)
                return false;
            bound = nextBound;
        }
    }

    // Every route of at most `bound` moves whose bound allows it, a stop wherever the vehicle is boxed in
    // (by the map or by its own landings); the first that reaches a goal wins. `nextBound` becomes the
    // least bound beyond `bound` that was cut off.
    bool Deepen(RouteDrive& drive, int bound, int& nextBound, PlanResult& result)
    {
        std::vector<Acceleration>& route = result.route;
        route.clear();
        int moves = 0;
        // Per depth: the next of the nine moves to try (then the stop), whether any lands, and how the
        // depth was reached: by the route's last move, or by a stop that found the vehicle at `velocity`.
        struct Step {
            unsigned next = 0;
            bool anyLands = false;
            bool byStop = false;
            map::MapPoint velocity;
        };
        BudgetVector<Step> steps(memory_);
        steps.push_back({});
        while (!steps.empty()) {
            Step& step = steps.back();
            if (step.next == 10) {
                if (!route.empty()) {
                    if (step.byStop) {
                        drive.Unstop(step.velocity);
                    } else {
                        drive.Unmove(route.back());
                        --moves;
                    }
                    route.pop_back();
                }
                steps.pop_back();
                continue;
            }
            const unsigned choice = step.next++;
            const map::MapPoint p = drive.Position();
            const map::MapPoint v = drive.Velocity();
            if (choice == 9) {
                if (step.anyLands || (v.x == 0 && v.y == 0) || !drive.BoxedIn())
                    continue;
                const int toGoal = Bound({p.x, p.y, 0, 0});
                if (toGoal == 0)
                    continue;
                if (moves + toGoal > bound) {
                    nextBound = std::min(nextBound, moves + toGoal);
                    continue;
                }
                Settle(bound);
                drive.Stop();
                route.push_back({0, 0});
                steps.push_back({0, false, true, v});
                continue;
            }
            const Acceleration a = Moves[choice];
            const Landing landing = drive.Classify(a);
            step.anyLands = step.anyLands || landing == Landing::Free || landing == Landing::Goal;
            if (landing == Landing::Goal && moves + 1 <= bound) {
                route.push_back(a);
                result.moves = moves + 1;
                return true;
            }
            if (landing != Landing::Free)
                continue;
            const State s{p.x + v.x + a.x, p.y + v.y + a.y, v.x + a.x, v.y + a.y};
            const int toGoal = Bound(s);
            if (toGoal == 0)
                continue;
            const int f = moves + 1 + toGoal;
            if (f > bound) {
                nextBound = std::min(nextBound, f);
                continue;
            }
            Settle(bound);
            drive.Move(a);
            route.push_back(a);
            ++moves;
            steps.push_back({});
        }
        return false;
    }

    const Track& track_;
    const PlanOptions& options_;
    Memory memory_;
    Box goals_;
    std::optional<JumpBound> jumpBound_;
    std::optional<StaticStops> stops_;
    std::uint64_t settled_ = 0;
};

} // namespace

PlanResult Plan(const Track& track, const PlanOptions& options)
{
    return Search(track, options).Run();
}

} // namespace route
