/*
 * Turns a planned route or a drive log into the points to draw: landings, stops and, for a log,
 * the place of its fault. Both replay accelerations from a starting state. WayOfRoute does the
 * arithmetic itself and remembers the cells landed on, while WayOfLog feeds lines to LogWay, which
 * leaves the rules to route::RouteDrive and stops at the number of lines the check counted.
 */
#include "app/RouteWays.h"

#include <string_view>

#include "map/MapChars.h"
#include "route/RouteWords.h"

namespace app {
namespace {

// No line the window writes is longer: a longer one is no acceleration, whatever its start says.
constexpr std::size_t LongestLine = 5;

void AddStop(Way& way, map::MapPoint at)
{
    if (way.stops.empty() || !(way.stops.back() == at))
        way.stops.push_back(at);
}

// Replays the lines that route::CheckLog replayed, one at a time, drawing as it goes.
class LogWay {
public:
    LogWay(const route::Track& track, const route::LogCheckResult& result) : result_(result)
    {
        if (!track.Start())
            return;
        drive_.emplace(track);
        way_.landings.push_back(drive_->Position());
    }

    // To be asked before each Line: on a map without a start there is no drive, and Line would
    // dereference an empty optional.
    bool Done() const { return !drive_ || replayed_ >= result_.lines; }

    void Line(std::string_view line)
    {
        ++replayed_;
        // A log with CRLF line ends replays like one with bare LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const route::ParsedLine parsed =
            line.size() > LongestLine ? route::ParsedLine{route::LogFault::Malformed, {}} : route::ParseLogLine(line);
        route::RouteDrive& drive = *drive_;
        if (parsed.fault != route::LogFault::None) {
            way_.fault = drive.Position();
            return;
        }
        const route::Acceleration a = parsed.acceleration;
        // Zero acceleration is a stop only when the vehicle is boxed in; otherwise it is a move at
        // unchanged velocity.
        if (a == route::Acceleration{0, 0} && drive.BoxedIn()) {
            drive.Stop();
            AddStop(way_, drive.Position());
            return;
        }
        const route::Landing landing = drive.Classify(a);
        if (landing == route::Landing::Free || landing == route::Landing::Goal) {
            drive.Move(a);
            way_.landings.push_back(drive.Position());
            return;
        }
        // From (4, 3) with velocity (2, 0), acceleration (1, -1) aims at (7, 2). That cell is
        // marked as the fault, unless it lies off the map, where the last position is marked
        // instead.
        const map::MapPoint target{drive.Position().x + drive.Velocity().x + a.x,
                                   drive.Position().y + drive.Velocity().y + a.y};
        way_.fault = landing == route::Landing::Outside ? drive.Position() : target;
    }

    Way Finish()
    {
        if (drive_ && result_.fault == route::LogFault::EndsBeforeGoal)
            way_.fault = drive_->Position();
        // Moves the way out, so this is called once, at the end.
        return std::move(way_);
    }

private:
    // A reference, so the check's result must outlive this object.
    const route::LogCheckResult& result_;
    std::optional<route::RouteDrive> drive_;
    std::size_t replayed_ = 0;
    Way way_;
};

} // namespace

Way WayOfRoute(const route::Track& track, map::MapPoint position, map::MapPoint velocity,
               const std::vector<route::Acceleration>& route)
{
    Way way;
    way.landings.push_back(position);
    std::vector<bool> landed(track.CellCount(), false);
    for (const route::Acceleration& a : route) {
        // Widened before adding, so that the sum cannot overflow ahead of the map check.
        const long long x = static_cast<long long>(position.x) + velocity.x + a.x;
        const long long y = static_cast<long long>(position.y) + velocity.y + a.y;
        const bool inside = map::IsInsideMap(x, y, track.Width(), track.Height());
        // The map check comes first because the cell lookups need a point on the map.
        const bool lands = inside && route::IsLandable(track.At(x, y)) &&
                           !landed[track.CellIndex(static_cast<int>(x), static_cast<int>(y))];
        // Zero acceleration that cannot land is a stop: at (4, 3) with velocity (2, 0) and (6, 3)
        // not landable, the vehicle stays at (4, 3) with velocity (0, 0).
        if (a == route::Acceleration{0, 0} && !lands) {
            velocity = {};
            AddStop(way, position);
            continue;
        }
        velocity = {velocity.x + a.x, velocity.y + a.y};
        position = {static_cast<int>(x), static_cast<int>(y)};
        // A cell counts as used once landed on, except the goal.
        if (inside && track.At(x, y) != map::Goal)
            landed[track.CellIndex(position.x, position.y)] = true;
        way.landings.push_back(position);
    }
    return way;
}

Way WayOfLog(const route::Track& track, std::string_view log, const route::LogCheckResult& result)
{
    LogWay way(track, result);
    while (!log.empty() && !way.Done()) {
        const std::size_t lf = log.find('\n');
        // Without a line feed the length is npos, which takes the rest, so an unterminated last
        // line is replayed too.
        way.Line(log.substr(0, lf));
        log = lf == std::string_view::npos ? std::string_view() : log.substr(lf + 1);
    }
    return way.Finish();
}

std::string LogCheckText(const route::LogCheckResult& result)
{
    std::string text =
        route::VerdictText(result) + "\n" + (result.Valid() ? "Jízda: " : "Přehráno: ") + route::LinesText(result);
    if (!result.Valid() && result.goalAtLine)
        text += "\nCíle dosáhl už na řádku " + std::to_string(*result.goalAtLine) + ".";
    return text;
}

} // namespace app
