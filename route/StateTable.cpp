#include "route/StateTable.h"

#include <algorithm>
#include <cstdlib>

namespace route {
namespace {

int BitsFor(long long count)
{
    int bits = 0;
    while ((1LL << bits) < count)
        ++bits;
    return bits;
}

std::uint64_t Mask(int bits)
{
    return (std::uint64_t{1} << bits) - 1;
}

// The fastest speed along an axis of `length` cells for a drive that sets out at `velocity`: a drive
// from rest reaches MaxSpeed(length + 1) at most (from the border cell), and one that sets out moving
// lands first at a speed at most one faster, from which it gains at most as much again. A first landing
// faster than length + 1 leaves no move that lands, so the drive stops there; that state is never kept.
int SpeedCap(int length, int velocity)
{
    const long long moving = velocity == 0 ? 0 : std::min<long long>(std::llabs(velocity) + 1, length + 1LL);
    return MaxSpeed(length + 1) + static_cast<int>(moving);
}

} // namespace

int MaxSpeed(int length)
{
    int speed = 0;
    while (static_cast<long long>(speed + 1) * (speed + 2) / 2 <= length - 1)
        ++speed;
    return speed;
}

StateSpace::StateSpace(int width, int height, map::MapPoint fromVelocity)
    : width_(width), height_(height), maxVx_(SpeedCap(width, fromVelocity.x)), maxVy_(SpeedCap(height, fromVelocity.y)),
      bitsVy_(BitsFor(2LL * maxVy_ + 1)), bitsVx_(BitsFor(2LL * maxVx_ + 1)), bitsX_(BitsFor(width + 2LL))
{
}

bool StateSpace::Holds(long long x, long long y, long long vx, long long vy) const
{
    return x >= 0 && x <= width_ + 1LL && y >= 0 && y <= height_ + 1LL && std::llabs(vx) <= maxVx_ &&
           std::llabs(vy) <= maxVy_;
}

std::uint64_t StateSpace::Key(const State& s) const
{
    const std::uint64_t position = static_cast<std::uint64_t>(s.y) << bitsX_ | static_cast<std::uint64_t>(s.x);
    const std::uint64_t velocity =
        static_cast<std::uint64_t>(s.vx + maxVx_) << bitsVy_ | static_cast<std::uint64_t>(s.vy + maxVy_);
    return position << (bitsVx_ + bitsVy_) | velocity;
}

State StateSpace::Decode(std::uint64_t key) const
{
    const int vy = static_cast<int>(key & Mask(bitsVy_)) - maxVy_;
    key >>= bitsVy_;
    const int vx = static_cast<int>(key & Mask(bitsVx_)) - maxVx_;
    key >>= bitsVx_;
    const int x = static_cast<int>(key & Mask(bitsX_));
    const int y = static_cast<int>(key >> bitsX_);
    return {x, y, vx, vy};
}

StateTable::StateTable(PlanBudget& budget, bool withTrails) : budget_(budget), withTrails_(withTrails)
{
    Grow();
}

StateTable::~StateTable()
{
    budget_.Give(slots_.size() * SlotBytes());
}

StateTable::Slot& StateTable::Find(std::uint64_t key)
{
    if ((count_ + 1) * 10 > slots_.size() * 7)
        Grow();
    Slot& slot = slots_[Probe(key)];
    if (slot.keyPlusOne == 0) {
        slot.keyPlusOne = key + 1;
        ++count_;
    }
    return slot;
}

const StateTable::Slot* StateTable::Get(std::uint64_t key) const
{
    const Slot& slot = slots_[Probe(key)];
    return slot.keyPlusOne == 0 ? nullptr : &slot;
}

std::size_t StateTable::Home(std::uint64_t key) const
{
    std::uint64_t hash = key;
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ULL;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebULL;
    hash ^= hash >> 31;
    return hash & (slots_.size() - 1);
}

std::size_t StateTable::Probe(std::uint64_t key) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(key);; i = (i + 1) & mask)
        if (slots_[i].keyPlusOne == 0 || slots_[i].keyPlusOne == key + 1)
            return i;
}

std::size_t StateTable::SlotBytes() const
{
    return sizeof(Slot) + (withTrails_ ? sizeof(std::uint64_t) : 0);
}

void StateTable::Grow()
{
    const std::size_t size = slots_.empty() ? std::size_t{1} << 12 : slots_.size() * 2;
    budget_.Take(size * SlotBytes());
    std::vector<Slot> old(size);
    old.swap(slots_);
    std::vector<std::uint64_t> oldTrails(withTrails_ ? size : 0);
    oldTrails.swap(trails_);
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i].keyPlusOne == 0)
            continue;
        const std::size_t at = Probe(old[i].keyPlusOne - 1);
        slots_[at] = old[i];
        if (withTrails_)
            trails_[at] = oldTrails[i];
    }
    budget_.Give(old.size() * SlotBytes());
}

} // namespace route
