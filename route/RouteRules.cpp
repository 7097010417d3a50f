/*
 * Turns a map grid into a flat cell array with its start and goal flag, then drives a vehicle over
 * it one acceleration at a time. Classify judges a move without changing anything, and BoxedIn
 * asks it about all nine accelerations. Move and Unmove trust the caller to have classified first
 * and do no checks of their own. The drive's marks in landed_ tie them together: Move sets one,
 * Unmove clears it, Classify reads it.
 */
#include "route/RouteRules.h"

#include "car/CarState.h"
#include "car/StartLocator.h"
#include "map/MapChars.h"

namespace route {

bool IsLandable(char c)
{
    return map::IsFree(c) || c == map::Goal;
}

bool IsBlocking(char c)
{
    return map::IsBlocked(c);
}

Track::Track(const map::Grid& grid) : width_(grid.ColCount()), height_(grid.RowCount())
{
    cells_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 1; y <= height_; ++y) {
        for (int x = 1; x <= width_; ++x) {
            const map::GridIndex index = map::ToGridIndex({x, y}, height_);
            const char c = grid.CharAt(index.col, index.row);
            cells_[CellIndex(x, y)] = c;
            hasGoal_ = hasGoal_ || c == map::Goal;
        }
    }
    // The very locator the window's "Najít trasu" runs, so that both start on the same cell.
    car::CarState car;
    // With no start found, start_ stays empty, and the RouteDrive constructor that takes only a
    // track throws from value().
    if (car::LocateStart(car, grid))
        start_ = map::MapPoint{car.CarX, car.CarY};
}

RouteDrive::RouteDrive(const Track& track)
    : track_(track), position_(track.Start().value()), landed_(track.CellCount(), 0)
{
}

RouteDrive::RouteDrive(const Track& track, map::MapPoint position, map::MapPoint velocity)
    : track_(track), position_(position), velocity_(velocity), landed_(track.CellCount(), 0)
{
}

Landing RouteDrive::Classify(Acceleration a) const
{
    // Widened before adding, so a large velocity cannot overflow int; x and y are narrowed again
    // only once known to be inside the map.
    const long long x = static_cast<long long>(position_.x) + velocity_.x + a.x;
    const long long y = static_cast<long long>(position_.y) + velocity_.y + a.y;
    if (!map::IsInsideMap(x, y, track_.Width(), track_.Height()))
        return Landing::Outside;
    const char c = track_.At(x, y);
    switch (c) {
    case map::Goal:
        return Landing::Goal;
    case map::Wall:
        return Landing::Wall;
    case map::Start:
        return Landing::Start;
    case map::Path:
    case map::SafePath:
        return landed_[track_.CellIndex(static_cast<int>(x), static_cast<int>(y))] ? Landing::Landed : Landing::Free;
    default:
        return Landing::NoPath;
    }
}

// At velocity 0 the nine cells include the vehicle's own, so standing on an unmarked free cell
// already gives false.
bool RouteDrive::BoxedIn() const
{
    for (int ax = -1; ax <= 1; ++ax) {
        for (int ay = -1; ay <= 1; ++ay) {
            switch (Classify({ax, ay})) {
            case Landing::Outside:
            case Landing::Wall:
            case Landing::Start:
            case Landing::Landed:
                break;
            case Landing::NoPath:
                // Only an "A" of the map file blocks; other characters keep the predictor quiet.
                if (IsBlocking(track_.At(static_cast<long long>(position_.x) + velocity_.x + ax,
                                         static_cast<long long>(position_.y) + velocity_.y + ay)))
                    break;
                return false;
            case Landing::Free:
            case Landing::Goal:
                return false;
            }
        }
    }
    return true;
}

// Velocity changes first: from x = 5 at speed 2, an acceleration of 1 gives speed 3 and x = 8.
void RouteDrive::Move(Acceleration a)
{
    velocity_.x += a.x;
    velocity_.y += a.y;
    position_.x += velocity_.x;
    position_.y += velocity_.y;
    if (track_.At(position_.x, position_.y) != map::Goal)
        landed_[track_.CellIndex(position_.x, position_.y)] = 1;
}

// Undoes Move in reverse: the mark goes while position_ still names the landing, and the position
// steps back by the full velocity before the acceleration is taken off. From x = 8 at speed 3,
// that gives x = 5, then speed 2. A later Stop must be taken back first, or the step back would be
// zero.
void RouteDrive::Unmove(Acceleration a)
{
    if (track_.At(position_.x, position_.y) != map::Goal)
        landed_[track_.CellIndex(position_.x, position_.y)] = 0;
    position_.x -= velocity_.x;
    position_.y -= velocity_.y;
    velocity_.x -= a.x;
    velocity_.y -= a.y;
}

} // namespace route
