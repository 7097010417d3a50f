#pragma once
// A picture of a map and a drive over it, as SVG: the cells in the window's colours, the route as a line
// through its landings, the stops, the start and the goal marked, and a line where a log breaks the rules.
#include <optional>
#include <string>
#include <vector>

#include "map/Grid.h"
#include "route/RouteRules.h"

namespace cli {

// Where a log breaks: its 1-based line and why, said in the picture's title.
struct SvgFault {
    std::size_t line;
    std::string reason;
};

// Replays `route` (accelerations, "0,0" for a stop where the vehicle is boxed in) from the map's start
// under the route rules and draws it. With `fault`, the first line that does not land is drawn in red up
// to where it would land, or a red cross stands where the vehicle was when no landing can be told (a
// line that is no acceleration). Without a start only the map is drawn. `title` heads the picture.
std::string SvgOfDrive(const map::Grid& grid, const std::vector<route::Acceleration>& route,
                       const std::optional<SvgFault>& fault, const std::string& title);

} // namespace cli
