#include "cli/Support.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "car/DriveLog.h"
#include "files/Errors.h"
#include "files/SafeWrite.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"
#include "route/Planner.h"

namespace cli {

using nlohmann::json;

namespace {

// The window's error box ends a message with a full stop when its last character sorts after ".".
std::string AsShown(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

std::string ShapeProblem(const map::TextLines& lines)
{
    if (lines.Count() > map::MaxMapRows)
        return "má " + Plural(static_cast<long long>(lines.Count()), "řádek", "řádky", "řádků") +
               ", mapa jich smí mít nejvýš " + std::to_string(map::MaxMapRows) + ".";
    for (std::size_t i = 1; i < lines.Count(); ++i)
        if (lines.LineLength(i) != lines.LineLength(0))
            return "řádek " + std::to_string(i + 1) + " má " +
                   Plural(static_cast<long long>(lines.LineLength(i)), "znak", "znaky", "znaků") + ", první řádek " +
                   std::to_string(lines.LineLength(0)) + ".";
    return "neprošel kontrolou tvaru.";
}

} // namespace

int Report(const Problem& problem, bool asJson, ExitCode code)
{
    const std::string shown = AsShown(problem.what());
    std::cerr << "trasobot-cli: " << (shown.empty() ? "" : shown + "\n") << problem.detail << "\n";
    if (asJson)
        std::cout << Dump({{"error", shown.empty() ? json(nullptr) : json(shown)},
                           {"detail", problem.detail},
                           {"exit", code}})
                  << "\n";
    return code;
}

std::string Dump(const json& value)
{
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

json Point(map::MapPoint p)
{
    return {{"x", p.x}, {"y", p.y}};
}

std::string PointText(long long x, long long y)
{
    return std::to_string(x) + ", " + std::to_string(y);
}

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

std::string Plural(long long count, const char* one, const char* twoToFour, const char* many)
{
    const char* word = count == 1 ? one : count >= 2 && count <= 4 ? twoToFour : many;
    return std::to_string(count) + " " + word;
}

map::Grid LoadMap(const std::string& path)
{
    map::TextLines lines;
    try {
        lines = map::ReadMapFile(path);
    } catch (const map::CapacityError& error) {
        throw Problem(error.what(), "Mapa " + path + " je větší, než program pojme.");
    } catch (const files::OpenError& error) {
        throw Problem(error.what(), "Mapu " + path + " nelze otevřít ani přečíst.");
    }
    map::Grid grid;
    if (!map::LoadMapIntoGrid(lines, grid))
        throw Problem("", "Soubor " + path + " není mapa: " + ShapeProblem(lines));
    return grid;
}

std::string LogName(const std::string& out)
{
    return out.empty() ? car::DriveLogFileName : out;
}

void SaveLog(const std::string& out, const map::TextLines& log)
{
    try {
        files::ReplaceFile(LogName(out), car::DriveLogBytes(log));
    } catch (const std::runtime_error& error) {
        throw Problem(error.what(),
                      "Jízdní záznam nelze uložit do " + LogName(out) + "; předchozí soubor zůstal, jak byl.");
    }
}

map::TextLines RouteLog(const std::vector<route::Acceleration>& route)
{
    map::TextLines log;
    for (const route::Acceleration a : route)
        log.Add(car::DriveLogLine(a.x, a.y));
    return log;
}

std::string SizeText(std::size_t bytes)
{
    char text[32];
    if (bytes >= (std::size_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

ProgressLine::ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1), begun_(Clock::now()) {}

ProgressLine::~ProgressLine()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
}

void ProgressLine::Show(const route::PlanProgress& progress)
{
    const auto now = Clock::now();
    if (!enabled_ || now - begun_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
        return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rHledám trasu: %llu stavů, nejméně %d tahů, %.0f MiB paměti\033[K",
                 static_cast<unsigned long long>(progress.settled), progress.bound,
                 static_cast<double>(progress.memoryBytes) / (1024.0 * 1024.0));
    std::fflush(stderr);
}

} // namespace cli
