#pragma once
// The route rules, which the window's own drive obeys: a drive starts at rest on the start cell; each move
// adds an acceleration (ax, ay), each of -1, 0, 1, to the velocity and advances by the new velocity; it
// must land inside the map on ".", ":" or "C", never on a cell this drive has landed on before (the
// window marks those "A"); the cells passed over are not examined; landing on "C" reaches the goal.
// When all nine cells a move could land on are blocked, the collision predictor stops the vehicle.
#include <cstdint>
#include <optional>
#include <vector>

#include "map/Coordinates.h"
#include "map/Grid.h"

namespace route {

struct Acceleration {
    int x = 0;
    int y = 0;
    friend bool operator==(const Acceleration&, const Acceleration&) = default;
};

// A cell a move may land on: ".", ":" or "C".
bool IsLandable(char c);
// A cell that counts towards a stop: "X", "S" or "A" (outside the map reads as "X").
bool IsBlocking(char c);

// The map as the rules read it, in map coordinates, with the start found as "Najít trasu" finds it.
class Track {
public:
    explicit Track(const map::Grid& grid);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Any (x, y); "X" outside the map. 64-bit so that no sum of a position and a velocity overflows.
    char At(long long x, long long y) const
    {
        if (!map::IsInsideMap(x, y, width_, height_))
            return 'X';
        return cells_[CellIndex(static_cast<int>(x), static_cast<int>(y))];
    }
    // 1 <= x <= Width(), 1 <= y <= Height(): 0 .. Width() * Height() - 1.
    std::size_t CellIndex(int x, int y) const
    {
        return static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x - 1);
    }
    std::size_t CellCount() const { return cells_.size(); }
    const std::optional<map::MapPoint>& Start() const { return start_; }
    bool HasGoal() const { return hasGoal_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<char> cells_; // row y = 1 first
    std::optional<map::MapPoint> start_;
    bool hasGoal_ = false;
};

// Where a move would land, from the rules' point of view.
enum class Landing {
    Free,    // "." or ":" not landed on before
    Goal,    // "C"
    Outside, // beyond the map's edge
    Wall,    // "X"
    Start,   // "S"
    Landed,  // a cell this drive has already landed on
    NoPath,  // any other character, an "A" of the map file included
};

// One drive under the rules. Starts at rest on the track's start; the track must have one.
class RouteDrive {
public:
    explicit RouteDrive(const Track& track);
    // Sets out from `position` at `velocity` instead, with nothing landed on yet.
    RouteDrive(const Track& track, map::MapPoint position, map::MapPoint velocity);

    map::MapPoint Position() const { return position_; }
    map::MapPoint Velocity() const { return velocity_; }
    bool OnGoal() const { return track_.At(position_.x, position_.y) == 'C'; }

    Landing Classify(Acceleration a) const;
    // True when all nine cells a move could land on are blocked: the collision predictor's stop.
    bool BoxedIn() const;
    // Classify(a) is Free or Goal. Lands and marks the cell (the goal is never marked).
    void Move(Acceleration a);
    // Takes back the latest Move(a), for a search that tries one move after another.
    void Unmove(Acceleration a);
    // Velocity 0, position kept.
    void Stop() { velocity_ = {}; }
    // Takes back the latest Stop(), which found the vehicle at `velocity`.
    void Unstop(map::MapPoint velocity) { velocity_ = velocity; }

private:
    const Track& track_;
    map::MapPoint position_;
    map::MapPoint velocity_;
    std::vector<std::uint8_t> landed_; // by Track::CellIndex
};

} // namespace route
