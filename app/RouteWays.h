#pragma once
// The ways the window draws over the map, worked out under the route rules: a planned route from the
// vehicle's present state, and a drive log replayed from the start as `trasobot-cli check` replays it.
// Plain C++ over route/, so that what is drawn is decided and tested without a window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/Coordinates.h"
#include "route/LogCheck.h"
#include "route/RouteRules.h"

namespace app {

// Map coordinates, in drive order.
struct Way {
    std::vector<map::MapPoint> landings; // the first is where the way starts
    std::vector<map::MapPoint> stops;    // where the vehicle stopped, each once in a row of stops
    std::optional<map::MapPoint> fault;  // where a log breaks (or ends short of the goal)
};

// The landings of `route` (the lines of a drive log) driven from `position` at `velocity` on `track`. A
// "0,0" line is a stop where coasting could not land, as the planner writes its stops.
Way WayOfRoute(const route::Track& track, map::MapPoint position, map::MapPoint velocity,
               const std::vector<route::Acceleration>& route);

// The first `result.lines` lines of the drive log `log`, replayed from the track's start: `result` is
// what route::CheckLog found for the same bytes. A fault is marked on the cell the faulty line lands on, or
// where the vehicle stands when that cell is off the map or the line is no acceleration.
Way WayOfLog(const route::Track& track, std::string_view log, const route::LogCheckResult& result);

// What `trasobot-cli check` says of a log, in its words: the verdict, the lines replayed, and where a
// log that breaks after a goal first reached it.
std::string LogCheckText(const route::LogCheckResult& result);

} // namespace app
