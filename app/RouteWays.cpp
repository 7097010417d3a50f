#include "app/RouteWays.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "map/MapChars.h"

namespace app {
namespace {

constexpr std::size_t ChunkSize = 64u * 1024u;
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

    bool Done() const { return !drive_ || replayed_ >= result_.lines; }

    void Line(std::string_view line)
    {
        ++replayed_;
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
        const map::MapPoint target{drive.Position().x + drive.Velocity().x + a.x,
                                   drive.Position().y + drive.Velocity().y + a.y};
        way_.fault = landing == route::Landing::Outside ? drive.Position() : target;
    }

    Way Finish()
    {
        if (drive_ && result_.fault == route::LogFault::EndsBeforeGoal)
            way_.fault = drive_->Position();
        return std::move(way_);
    }

private:
    const route::LogCheckResult& result_;
    std::optional<route::RouteDrive> drive_;
    std::size_t replayed_ = 0;
    Way way_;
};

// A line of a log handed in, fit to show: every byte that is not printable ASCII reads as \xHH.
std::string Printable(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    return shown;
}

std::string FaultText(const route::LogCheckResult& result)
{
    const std::string at = "Řádek " + std::to_string(result.lines) + " „" + Printable(result.faultyLine) + "“ ";
    switch (result.fault) {
    case route::LogFault::None:
        break;
    case route::LogFault::NoStart:
        return "Mapa nemá start (S), jízdu nelze přehrát.";
    case route::LogFault::Malformed:
        return at + "není zrychlení ve tvaru „ax,ay“.";
    case route::LogFault::OutOfRange:
        return at + "má zrychlení mimo -1 až 1.";
    case route::LogFault::Outside:
        return at + "vyjíždí mimo mapu.";
    case route::LogFault::Wall:
        return at + "přistává na zakázaném políčku (X).";
    case route::LogFault::Landed:
        return at + "přistává na políčku, kde už trasobot byl.";
    case route::LogFault::Start:
        return at + "přistává na startu (S).";
    case route::LogFault::NoPath:
        return at + "přistává na políčku, které není cesta.";
    case route::LogFault::EndsBeforeGoal:
        if (result.lines == 0)
            return "Záznam je prázdný: trasobot nedojel do cíle.";
        return "Záznam končí před cílem, po řádku " + std::to_string(result.lines) + ".";
    }
    return {};
}

// "1 tah", "3 tahy", "17 tahů".
std::string Plural(std::size_t count, const char* one, const char* twoToFour, const char* many)
{
    const char* word = count == 1 ? one : count >= 2 && count <= 4 ? twoToFour : many;
    return std::to_string(count) + " " + word;
}

// The verdict in one sentence. A drive may go on past a goal, as the window's does: the log then ends at
// a later goal, and the first arrival is named too.
std::string VerdictText(const route::LogCheckResult& result)
{
    if (!result.Valid())
        return "Záznam není platný. " + FaultText(result);
    const std::size_t first = result.goalAtLine.value_or(result.lines);
    std::string text = "Záznam je platný: trasobot je v cíli na řádku " + std::to_string(result.lines);
    if (first != result.lines)
        text += "; poprvé byl v cíli na řádku " + std::to_string(first);
    return text + ".";
}

std::string CountsText(const route::LogCheckResult& result)
{
    return Plural(result.lines, "řádek", "řádky", "řádků") + " (" + Plural(result.moves, "tah", "tahy", "tahů") + ", " +
           Plural(result.stops, "zastavení", "zastavení", "zastavení") + ")";
}

} // namespace

Way WayOfRoute(const route::Track& track, map::MapPoint position, map::MapPoint velocity,
               const std::vector<route::Acceleration>& route)
{
    Way way;
    way.landings.push_back(position);
    std::vector<bool> landed(track.CellCount(), false);
    for (const route::Acceleration& a : route) {
        const long long x = static_cast<long long>(position.x) + velocity.x + a.x;
        const long long y = static_cast<long long>(position.y) + velocity.y + a.y;
        const bool inside = map::IsInsideMap(x, y, track.Width(), track.Height());
        const bool lands = inside && route::IsLandable(track.At(x, y)) &&
                           !landed[track.CellIndex(static_cast<int>(x), static_cast<int>(y))];
        if (a == route::Acceleration{0, 0} && !lands) {
            velocity = {};
            AddStop(way, position);
            continue;
        }
        velocity = {velocity.x + a.x, velocity.y + a.y};
        position = {static_cast<int>(x), static_cast<int>(y)};
        if (inside && track.At(x, y) != map::Goal)
            landed[track.CellIndex(position.x, position.y)] = true;
        way.landings.push_back(position);
    }
    return way;
}

Way WayOfLog(const route::Track& track, files::ByteSource& log, const route::LogCheckResult& result)
{
    LogWay way(track, result);
    const auto buffer = std::make_unique_for_overwrite<char[]>(ChunkSize);
    // At most LongestLine + 1 bytes of a line are kept: enough to tell a longer one from any line written.
    std::string line;
    bool open = false;
    while (!way.Done()) {
        const std::size_t got = log.Read(buffer.get(), ChunkSize);
        if (got == 0)
            break;
        std::string_view bytes(buffer.get(), got);
        while (!bytes.empty() && !way.Done()) {
            const std::size_t lf = bytes.find('\n');
            const std::string_view part = bytes.substr(0, lf);
            line.append(part.substr(0, LongestLine + 2 - std::min(line.size(), LongestLine + 2)));
            open = true;
            if (lf == std::string_view::npos)
                break;
            way.Line(line);
            line.clear();
            open = false;
            bytes.remove_prefix(lf + 1);
        }
    }
    if (open && !way.Done())
        way.Line(line);
    return way.Finish();
}

std::string LogCheckText(const route::LogCheckResult& result)
{
    std::string text = VerdictText(result) + "\n" + (result.Valid() ? "Jízda: " : "Přehráno: ") + CountsText(result);
    if (!result.Valid() && result.goalAtLine)
        text += "\nCíle dosáhl už na řádku " + std::to_string(*result.goalAtLine) + ".";
    return text;
}

} // namespace app
