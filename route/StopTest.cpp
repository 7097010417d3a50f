#include "route/StopTest.h"

#include <cstdlib>

#include "map/MapChars.h"

namespace route {

StopTest::StopTest(const Track& track, PlanBudget& budget)
    : width_(track.Width() + 2LL), height_(track.Height() + 2LL),
      bytes_(2 * static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)), budget_(budget)
{
    budget_.Take(bytes_);
    unblocked_.assign(bytes_ / 2, 0);
    unlandable_.assign(bytes_ / 2, 0);
    for (long long y = 0; y < height_; ++y) {
        for (long long x = 0; x < width_; ++x) {
            std::uint8_t unblocked = 0;
            std::uint8_t unlandable = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const char c = track.At(x + dx, y + dy);
                    if (IsBlocking(c))
                        continue;
                    ++unblocked;
                    if (!map::IsFree(c))
                        ++unlandable;
                }
            }
            unblocked_[Index(x, y)] = unblocked;
            unlandable_[Index(x, y)] = unlandable;
        }
    }
}

StopTest::~StopTest()
{
    budget_.Give(bytes_);
}

bool StopTest::Stops(const State& s, StopReading reading) const
{
    if (s.vx == 0 && s.vy == 0)
        return false; // a stop at rest changes nothing
    const long long x = static_cast<long long>(s.x) + s.vx;
    const long long y = static_cast<long long>(s.y) + s.vy;
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return true; // all nine beyond the map's edge
    const std::size_t i = Index(x, y);
    if (reading == StopReading::Loose)
        return unlandable_[i] == 0;
    // At a speed of one the vehicle's own cell is among the nine, and the only one the map leaves open.
    const bool ownCellAhead = std::abs(s.vx) <= 1 && std::abs(s.vy) <= 1;
    return unblocked_[i] == 0 || (unblocked_[i] == 1 && ownCellAhead);
}

} // namespace route
