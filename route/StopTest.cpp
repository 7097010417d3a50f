#include "route/StopTest.h"

#include <cstdlib>
#include <vector>

#include "map/MapChars.h"

namespace route {

StopTest::StopTest(const Track& track, PlanBudget& budget)
    : width_(track.Width() + 2LL), height_(track.Height() + 2LL),
      bytes_(2 * static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)), budget_(budget)
{
    budget_.Take(bytes_);
    unblocked_.assign(bytes_ / 2, 0);
    unlandable_.assign(bytes_ / 2, 0);
    // Each cell of the map read once: three rows of what they are at a time, x from -1 to width_.
    const auto across = static_cast<std::size_t>(width_ + 2);
    std::vector<std::uint8_t> open[3], unfree[3];
    const auto read = [&](long long y) {
        std::vector<std::uint8_t>& o = open[static_cast<std::size_t>(y + 3) % 3];
        std::vector<std::uint8_t>& u = unfree[static_cast<std::size_t>(y + 3) % 3];
        o.resize(across);
        u.resize(across);
        for (long long x = -1; x <= width_; ++x) {
            const char c = track.At(x, y);
            const bool unblocked = !IsBlocking(c);
            o[static_cast<std::size_t>(x + 1)] = unblocked ? 1 : 0;
            u[static_cast<std::size_t>(x + 1)] = unblocked && !map::IsFree(c) ? 1 : 0;
        }
    };
    read(-1);
    read(0);
    for (long long y = 0; y < height_; ++y) {
        read(y + 1);
        for (long long x = 0; x < width_; ++x) {
            std::uint8_t unblocked = 0;
            std::uint8_t unlandable = 0;
            // The three cells of a row from x - 1 to x + 1.
            const auto around = [x](const std::vector<std::uint8_t>& row) {
                const auto at = static_cast<std::size_t>(x);
                return static_cast<std::uint8_t>(row[at] + row[at + 1] + row[at + 2]);
            };
            for (std::size_t r = 0; r < 3; ++r) {
                unblocked = static_cast<std::uint8_t>(unblocked + around(open[r]));
                unlandable = static_cast<std::uint8_t>(unlandable + around(unfree[r]));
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
