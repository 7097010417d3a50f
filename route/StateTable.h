#pragma once
// The states of a search over (position, velocity): how they are numbered, and one open-addressing
// table that keeps for each state reached its best (lines, stops) so far, how it was reached and
// whether it is settled.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "route/PlanBudget.h"

namespace route {

struct State {
    int x, y, vx, vy;
};

// Where a drive sets out, in map coordinates; it need not lie inside the map.
struct Origin {
    long long x, y, vx, vy;
};

// The fastest a vehicle that starts at rest can go along an axis of `length` cells without landing
// beyond it: reaching speed v covers 1 + 2 + ... + v cells.
int MaxSpeed(int length);

// Numbers the states as bit fields (x, y, velocity x, velocity y), each as wide as the map and the
// speeds a drive can reach on it need. Positions run over the map and a border of one cell around it
// (a drive may set out from there); a drive that lands is inside.
class StateSpace {
public:
    // `fromVelocity`: the velocity the drive sets out with, (0, 0) at rest on "S".
    StateSpace(int width, int height, map::MapPoint fromVelocity);

    // The state can be numbered.
    bool Holds(long long x, long long y, long long vx, long long vy) const;
    int MaxVx() const { return maxVx_; }
    int MaxVy() const { return maxVy_; }
    std::uint64_t Key(const State& s) const;
    State Decode(std::uint64_t key) const;

private:
    int width_, height_;
    int maxVx_, maxVy_;
    int bitsVy_, bitsVx_, bitsX_;
};

// One slot per state reached.
class StateTable {
public:
    static constexpr unsigned MaxArrival = 31;

    struct Slot {
        std::uint64_t keyPlusOne = 0; // 0: empty
        std::uint32_t lines = 0;
        std::uint32_t meta = 0; // stops (26 bits) | arrival (5 bits) | settled (1 bit)

        std::uint32_t Stops() const { return meta >> 6; }
        unsigned Arrival() const { return (meta >> 1) & MaxArrival; }
        bool Settled() const { return (meta & 1u) != 0; }
        void Set(std::uint32_t reached, std::uint32_t stops, unsigned arrival)
        {
            lines = reached;
            meta = (stops << 6) | (arrival << 1);
        }
        void Settle() { meta |= 1u; }
    };
    static constexpr std::uint32_t MaxStops = (1u << 26) - 1;

    // `withTrails`: each slot also keeps a word for the search (StateTable::Trail).
    explicit StateTable(PlanBudget& budget, bool withTrails = false);
    ~StateTable();
    StateTable(const StateTable&) = delete;
    StateTable& operator=(const StateTable&) = delete;

    // The slot of `key`, made for it (lines and meta 0) when the key is new.
    Slot& Find(std::uint64_t key);
    // Asks the memory for the cache line where `key` would be looked up first, so that the look-ups of
    // a state's successors wait for memory together rather than one after another.
    void Prefetch(std::uint64_t key) const { __builtin_prefetch(&slots_[Home(key)]); }
    // nullptr when `key` was never reached.
    const Slot* Get(std::uint64_t key) const;
    std::size_t Count() const { return count_; }
    // The word kept beside a slot of this table, in a table made with trails.
    std::uint64_t& Trail(const Slot& slot) { return trails_[static_cast<std::size_t>(&slot - slots_.data())]; }

private:
    std::size_t Home(std::uint64_t key) const;
    std::size_t Probe(std::uint64_t key) const;
    void Grow();
    std::size_t SlotBytes() const;

    PlanBudget& budget_;
    bool withTrails_;
    std::vector<Slot> slots_;
    std::vector<std::uint64_t> trails_; // by slot, in a table with trails
    std::size_t count_ = 0;
};

} // namespace route
