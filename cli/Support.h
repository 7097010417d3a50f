#pragma once
// What the commands of trasobot-cli share: exit codes, problems and how they are reported, loading maps
// and logs, saving a drive log, the progress line and the small texts every command prints.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "map/Grid.h"
#include "map/Coordinates.h"
#include "map/TextLines.h"
#include "route/RouteRules.h"

namespace route {
struct PlanProgress;
}

namespace cli {

enum ExitCode : int {
    Success = 0,    // goal reached, log valid, route found
    No = 1,         // no goal, log invalid, no route
    Failure = 2,    // bad arguments, a file that cannot be read, a refused map, a log that cannot be saved
    OverBudget = 3, // plan: the search would pass the memory budget
};

// A failure to report: the text the window's error box would show (empty where the window is silent),
// and what it means here in Czech.
struct Problem : std::runtime_error {
    Problem(const std::string& windowText, std::string czech)
        : std::runtime_error(windowText), detail(std::move(czech))
    {
    }
    std::string detail;
};

// Prints the problem on standard error (and as an object on standard output with `asJson`).
int Report(const Problem& problem, bool asJson, ExitCode code);

// The JSON text of one result; bytes that are not UTF-8 are replaced rather than refused.
std::string Dump(const nlohmann::json& value);
nlohmann::json Point(map::MapPoint p);
std::string PointText(long long x, long long y);

// Bytes fit to print on a terminal: every byte that is not printable ASCII, a control character or an
// escape sequence among them, and the backslash are shown as \xHH.
std::string Printable(std::string_view bytes);

// The count with the Czech word of its plural form: Plural(3, "tah", "tahy", "tahů") is "3 tahy".
std::string Plural(long long count, const char* one, const char* twoToFour, const char* many);

// What "Načíst" does, on a grid as fresh as the window's at start; a map the window would refuse in
// silence is an error here. Throws Problem.
map::Grid LoadMap(const std::string& path);

// Where a drive log goes: the file of --out, else the window's "vystup.txt" in the current directory.
std::string LogName(const std::string& out);
// Throws Problem when the log cannot be saved; the old file then stays as it was.
void SaveLog(const std::string& out, const map::TextLines& log);

// The drive log of a route, one line per acceleration.
map::TextLines RouteLog(const std::vector<route::Acceleration>& route);

std::string SizeText(std::size_t bytes);

// A line on standard error, rewritten in place, once a search has run for a second; only on a terminal.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(const route::PlanProgress& progress);

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point begun_;
    Clock::time_point last_{};
};

} // namespace cli
