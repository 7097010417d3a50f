/*
 * Runs drive, check and plan from start to end: each loads the map into a grid, works on it,
 * prints text or one JSON object and returns the exit code. Drive steps the car over the grid
 * itself, while check and plan replay or search on a route::Track built from it. Helpers that fail
 * throw Problem, which each command catches at its bottom and hands to Report, so an error gives
 * the code Failure. Drive saves a log only at the goal, plan only when it has a route and is not
 * sent to standard output; check saves nothing.
 */
#include "cli/Commands.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "car/CarState.h"
#include "car/DriveLog.h"
#include "car/StartLocator.h"
#include "car/StepRule.h"
#include "files/ByteSource.h"
#include "files/Errors.h"
#include "files/SafeWrite.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"
#include "route/LogCheck.h"
#include "route/Planner.h"

namespace cli {
namespace {

using nlohmann::json;

// A failure to report: the text the window's error box would show, and what it means here in Czech.
struct Problem : std::runtime_error {
    Problem(const std::string& text, std::string czech) : std::runtime_error(text), detail(std::move(czech)) {}
    std::string detail;
};

// The window's error box ends a message with a full stop when its last character sorts after ".".
std::string AsShown(std::string message)
{
    // The cast makes bytes of accented letters count as 128 and more, where a signed char would be
    // negative and sort before the stop. "Chyba" becomes "Chyba.", while "Chyba." and "Chyba!"
    // stay, "!" being below ".". An empty message stays empty, which is how Report knows a problem
    // the window is silent about.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

// Indents by two spaces and leaves ensure_ascii off, so Czech letters are written as they are and
// not as escapes.
std::string Dump(const json& value)
{
    // Paths and log lines are bytes; whatever is not UTF-8 is replaced rather than refused.
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// A problem the window reports in its error box comes with that text; one it is silent about without.
int Report(const Problem& problem, bool asJson, ExitCode code)
{
    const std::string shown = AsShown(problem.what());
    std::cerr << "trasobot-cli: " << (shown.empty() ? "" : shown + "\n") << problem.detail << "\n";
    // The JSON object comes in addition to the text on standard error, so a program that reads
    // standard output finds an object there after a failure too.
    if (asJson)
        std::cout << Dump({{"error", shown.empty() ? json(nullptr) : json(shown)},
                           {"detail", problem.detail},
                           {"exit", code}})
                  << "\n";
    // Handed back unchanged, so that a handler can report and return in one statement.
    return code;
}

std::string ShapeProblem(const map::TextLines& lines)
{
    if (lines.Count() > map::MaxMapRows)
        return "má " + std::to_string(lines.Count()) + " řádků, mapa jich smí mít nejvýš " +
               std::to_string(map::MaxMapRows) + ".";
    for (std::size_t i = 1; i < lines.Count(); ++i)
        if (lines.LineLength(i) != lines.LineLength(0))
            return "řádek " + std::to_string(i + 1) + " má " + std::to_string(lines.LineLength(i)) +
                   " znaků, první řádek " + std::to_string(lines.LineLength(0)) + ".";
    // Reached when neither test explains the refusal, as with no lines at all, where the loop has
    // nothing to compare.
    return "neprošel kontrolou tvaru.";
}

// What "Načíst" does, on a grid as fresh as the window's at start; a map the window would refuse in
// silence is an error here.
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
    // The refusal comes as a plain false without a text, so the problem carries an empty one and
    // the reason goes into the Czech detail alone.
    if (!map::LoadMapIntoGrid(lines, grid))
        throw Problem("", "Soubor " + path + " není mapa: " + ShapeProblem(lines));
    return grid;
}

// Where a drive log goes: the file of --out, else the window's "vystup.txt" in the current directory.
std::string LogName(const std::string& out)
{
    // Only an empty name is replaced; "-" comes back as it is, so Plan tests for it before it
    // saves.
    return out.empty() ? car::DriveLogFileName : out;
}

// Turns a failed write into a Problem that names the target, so callers need no handler of their
// own for it. Drive and Plan call it before they print a result: if it throws, no success has been
// announced.
void SaveLog(const std::string& out, const map::TextLines& log)
{
    try {
        files::ReplaceFile(LogName(out), car::DriveLogBytes(log));
    } catch (const std::runtime_error& error) {
        throw Problem(error.what(),
                      "Jízdní záznam nelze uložit do " + LogName(out) + "; předchozí soubor zůstal, jak byl.");
    }
}

json Point(map::MapPoint p)
{
    return {{"x", p.x}, {"y", p.y}};
}

std::string PointText(long long x, long long y)
{
    return std::to_string(x) + ", " + std::to_string(y);
}

// These words are the values of the JSON key "fault"; the Czech sentences for people are in
// FaultText. A new fault needs a case in both, since a value without one would come out here as
// "none".
const char* FaultName(route::LogFault fault)
{
    switch (fault) {
    case route::LogFault::None:
        return "none";
    case route::LogFault::NoStart:
        return "no_start";
    case route::LogFault::Malformed:
        return "malformed";
    case route::LogFault::OutOfRange:
        return "out_of_range";
    case route::LogFault::Outside:
        return "outside";
    case route::LogFault::Wall:
        return "wall";
    case route::LogFault::Landed:
        return "landed_before";
    case route::LogFault::Start:
        return "start";
    case route::LogFault::NoPath:
        return "no_path";
    case route::LogFault::EndsBeforeGoal:
        return "ends_before_goal";
    }
    return "none";
}

// A line of a log handed in, fit to print on a terminal: every byte that is not printable ASCII, a control
// character or an escape sequence among them, is shown as \xHH.
std::string Printable(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so a \x in the result is never text copied from the
        // log. The line "1,0" with a carriage return shows as 1,0\x0D, and a two-byte letter shows
        // as two escapes.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            // An escape takes four characters and the closing zero. The unsigned byte matters: a
            // negative char would be widened and print as eight hex digits.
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
        // With no line read there is no last line to name, so an empty log gets its own sentence.
        if (result.lines == 0)
            return "Záznam je prázdný: trasobot nedojel do cíle.";
        return "Záznam končí před cílem, po řádku " + std::to_string(result.lines) + ".";
    }
    return {};
}

// "1 tah", "3 tahy", "17 tahů".
std::string MovesText(std::size_t moves)
{
    // Czech has one form for 1, one for 2 to 4, and the third for the rest, 0 and 22 included.
    const char* word = moves == 1 ? "tah" : moves >= 2 && moves <= 4 ? "tahy" : "tahů";
    return std::to_string(moves) + " " + word;
}

// The drive log of a route, one line per move.
map::TextLines RouteLog(const std::vector<route::Acceleration>& route)
{
    // Goes through car::DriveLogLine, so a planned route is written in the format of a drive log.
    // A route without moves gives an empty log.
    map::TextLines log;
    for (const route::Acceleration a : route)
        log.Add(car::DriveLogLine(a.x, a.y));
    return log;
}

// A line on standard error, rewritten in place, once a search has run for a second; only on a terminal.
class ProgressLine {
public:
    // Asked once: with standard error sent to a file or a pipe, Show returns at once and no
    // control sequences end up there.
    ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1), begun_(Clock::now()) {}
    // Goes back to the start of the line and clears it, so the next output begins on an empty
    // line. Nothing is sent if nothing was shown.
    ~ProgressLine()
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }
    // A copy would have a destructor of its own and clear the line a second time.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(const route::PlanProgress& progress)
    {
        const auto now = Clock::now();
        // Calls at 0.9, 1.0, 1.1 and 1.25 seconds print at 1.0 and 1.25: the first is within the
        // opening second, the third only 100 ms after the last line shown.
        if (!enabled_ || now - begun_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        shown_ = true;
        // The return to the line's start overwrites the previous text, and the clearing at the end
        // removes what a longer one left behind.
        std::fprintf(stderr, "\rHledám trasu: %llu stavů, nejméně %d tahů, %.0f MiB paměti\033[K",
                     static_cast<unsigned long long>(progress.settled), progress.bound,
                     static_cast<double>(progress.memoryBytes) / (1024.0 * 1024.0));
        std::fflush(stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point begun_;
    Clock::time_point last_{};
};

// Switches to GiB at exactly 1 GiB: 512 MiB gives "512.0 MiB", 1536 MiB gives "1.5 GiB", and a
// budget of a few bytes rounds to "0.0 MiB".
std::string SizeText(std::size_t bytes)
{
    char text[32];
    if (bytes >= (std::size_t{1} << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

} // namespace

int Drive(const DriveArgs& args)
{
    try {
        map::Grid grid = LoadMap(args.map);
        car::CarState car; // at rest at (0, 0), as when the program starts
        map::TextLines log;
        // A map without a start is no failure: the drive goes on from where the car stands, with a
        // warning on standard error that leaves the result on standard output alone.
        if (!car::LocateStart(car, grid))
            std::cerr << "trasobot-cli: Mapa nemá start (S); trasobot vyjíždí z (0, 0) jako v okně po spuštění.\n";

        // The values index names below, so the two orders must agree. ClickLimit is the initial
        // value because it is the one end that no branch sets: the loop just runs out, at once if
        // maxClicks is 0 or less.
        enum class End { Goal, BoxedIn, NoChange, ClickLimit } end = End::ClickLimit;
        long long clicks = 0;
        std::size_t moves = 0;
        std::size_t stops = 0;
        bool stoppedLast = false;
        while (clicks < args.maxClicks) {
            const car::StepOutcome outcome = car::Step(car, grid, log);
            // Tested before the count, so a step without effect is not a click. Repeating it would
            // start from the same state, so the drive ends here.
            if (outcome == car::StepOutcome::Nothing) {
                end = End::NoChange;
                break;
            }
            ++clicks;
            if (outcome == car::StepOutcome::Stopped) {
                ++stops;
                // Only two stops with no move between them end the drive. Move, stop, move, stop,
                // stop gives 5 clicks, 2 moves, 3 stops and BoxedIn; the second move cleared the
                // flag set by the first stop.
                if (stoppedLast) {
                    end = End::BoxedIn;
                    break;
                }
                stoppedLast = true;
                continue;
            }
            ++moves;
            stoppedLast = false;
            if (outcome == car::StepOutcome::Goal) {
                end = End::Goal;
                break;
            }
        }
        // For the other ends nothing is written, so a log from an earlier run stays in place and
        // the JSON "log" is null.
        if (end == End::Goal)
            SaveLog(args.out, log);

        const std::string logName = LogName(args.out);
        static const char* const names[] = {"goal", "boxed_in", "no_change", "click_limit"};
        const char* status = nullptr;
        switch (end) {
        case End::Goal:
            status = car::StatusText(car::StepOutcome::Goal);
            break;
        case End::BoxedIn:
            status = "Srážkopředpokládač zastavil trasobot dvakrát za sebou: trasobot se nemá kam pohnout.";
            break;
        case End::NoChange:
            status = "Další krok by nic nezměnil: trasobot nemá kam jet.";
            break;
        case End::ClickLimit:
            status = "Trasobot nedojel do cíle ani po povoleném počtu kroků.";
            break;
        }
        if (args.json) {
            json result = {{"command", "drive"},
                           {"outcome", names[static_cast<int>(end)]},
                           {"clicks", clicks},
                           {"moves", moves},
                           {"stops", stops},
                           {"position", Point({car.CarX, car.CarY})},
                           {"velocity", Point({car.VelX, car.VelY})},
                           {"log", end == End::Goal ? json(logName) : json(nullptr)}};
            std::cout << Dump(result) << "\n";
        } else {
            std::cout << status << "\n"
                      << "Kroků: " << clicks << " (tahů " << moves << ", zastavení " << stops << ")\n"
                      << "Pozice: " << PointText(car.CarX, car.CarY) << "\n";
            if (end == End::Goal)
                std::cout << "Jízdní záznam: " << logName << "\n";
        }
        return end == End::Goal ? Success : No;
    } catch (const Problem& problem) {
        return Report(problem, args.json, Failure);
    }
}

int Check(const CheckArgs& args)
{
    try {
        const map::Grid grid = LoadMap(args.map);
        const route::Track track(grid);
        route::LogCheckResult result;
        // The inner handler adds the log's name to an open error. LoadMap has already done the
        // same for the map, so both reach the outer handler as a Problem.
        try {
            const auto source = files::OpenForReading(args.log);
            result = route::CheckLog(track, *source);
        } catch (const files::OpenError& error) {
            throw Problem(error.what(), "Jízdní záznam " + args.log + " nelze otevřít ani přečíst.");
        }
        if (args.json) {
            json out = {{"command", "check"},
                        {"valid", result.Valid()},
                        {"fault", FaultName(result.fault)},
                        {"lines", result.lines},
                        {"moves", result.moves},
                        {"stops", result.stops},
                        {"goal_at_line", result.goalAtLine ? json(*result.goalAtLine) : json(nullptr)},
                        {"position", Point(result.position)},
                        {"velocity", Point(result.velocity)}};
            // "message" and "line_text" are added only when they apply; a valid log's object lacks
            // these keys instead of holding null.
            if (!result.Valid()) {
                out["message"] = FaultText(result);
                if (result.fault != route::LogFault::EndsBeforeGoal && result.fault != route::LogFault::NoStart)
                    out["line_text"] = result.faultyLine;
            }
            std::cout << Dump(out) << "\n";
        } else if (result.Valid()) {
            // Reads goalAtLine without testing it, which relies on a valid result having one. The
            // invalid branch must test, since such a log may or may not have reached the goal.
            std::cout << "Záznam je platný: trasobot je v cíli na řádku " << *result.goalAtLine << ".\n"
                      << "Řádků: " << result.lines << " (tahů " << result.moves << ", zastavení " << result.stops
                      << ")\n"
                      << "Pozice: " << PointText(result.position.x, result.position.y) << "\n";
        } else {
            std::cout << "Záznam není platný. " << FaultText(result) << "\n"
                      << "Tahů: " << result.moves << ", zastavení: " << result.stops << "\n";
            if (result.goalAtLine)
                std::cout << "Cíle dosáhl už na řádku " << *result.goalAtLine << ".\n";
        }
        return result.Valid() ? Success : No;
    } catch (const Problem& problem) {
        return Report(problem, args.json, Failure);
    }
}

int Plan(const PlanArgs& args)
{
    try {
        const map::Grid grid = LoadMap(args.map);
        const route::Track track(grid);
        route::PlanResult result;
        {
            // The inner block ends the progress line before anything is printed, so its clearing
            // cannot erase part of the result. The callback refers to progress and lives in
            // options, which is destroyed first.
            ProgressLine progress;
            route::PlanOptions options;
            options.memoryBudget = args.memoryBudget;
            options.progress = [&progress](const route::PlanProgress& p) { progress.Show(p); };
            result = route::Plan(track, options);
        }
        const map::TextLines log = RouteLog(result.route);
        const bool toStdout = args.out == "-";
        // Standard output is left to the code below; passing "-" on to SaveLog would make it a
        // file name.
        if (result.outcome == route::PlanOutcome::Route && !toStdout)
            SaveLog(args.out, log);

        // Indexed by the outcome's value, so the order must match route::PlanOutcome.
        static const char* const names[] = {"route", "no_route", "no_start", "over_budget"};
        std::string text;
        switch (result.outcome) {
        case route::PlanOutcome::Route:
            // The one kind of route the proof does not see: one that stops against its own landings.
            text = "Nejkratší trasa: " + MovesText(static_cast<std::size_t>(result.moves)) +
                   (result.stops > 0 ? " (zastavení " + std::to_string(result.stops) + ")" : "") +
                   "; kratší trasa neexistuje, leda se zastavením o vlastní stopu (A).";
            break;
        case route::PlanOutcome::NoRoute:
            // The reservation about stops is made only for a map with a goal; without one, no
            // manner of driving could arrive.
            text = track.HasGoal() ? "Žádná trasa nevede ze startu do cíle, leda se zastavením o vlastní stopu (A)."
                                   : "Žádná trasa nevede ze startu do cíle.";
            break;
        case route::PlanOutcome::NoStart:
            text = "Mapa nemá start (S).";
            break;
        case route::PlanOutcome::OverBudget:
        case route::PlanOutcome::Cancelled: // never asked for here
            text = "Hledání by překročilo paměťový limit " + SizeText(args.memoryBudget) +
                   "; nejkratší trasa není prokázána, proto žádnou nevypisuji. Zvyšte limit volbou --memory.";
            break;
        }
        const std::string logName = LogName(args.out);
        // With "-" and no JSON the log itself takes standard output, so the summary moves to
        // standard error and a pipe receives log lines only. Under JSON the route is inside the
        // object and the stream is not used.
        std::ostream& summary = toStdout && !args.json ? std::cerr : std::cout;
        if (toStdout && result.outcome == route::PlanOutcome::Route && !args.json)
            std::cout << car::DriveLogBytes(log);
        if (args.json) {
            json routeLines = json::array();
            log.ForEachLine([&routeLines](std::string_view line) { routeLines.push_back(line); });
            json out = {{"command", "plan"},
                        {"outcome", names[static_cast<int>(result.outcome)]},
                        {"message", text},
                        {"states_settled", result.settled},
                        {"peak_bytes", result.peakBytes},
                        {"lower_bound", result.lowerBound},
                        {"exact_search", result.exactSearch}};
            // An object without a route has no moves, stops, route or log key. "log" is null where
            // the route was meant for standard output, as no file was written.
            if (result.outcome == route::PlanOutcome::Route) {
                out["moves"] = result.moves;
                out["stops"] = result.stops;
                out["route"] = routeLines;
                out["log"] = toStdout ? json(nullptr) : json(logName);
            }
            std::cout << Dump(out) << "\n";
        } else {
            (result.outcome == route::PlanOutcome::OverBudget ? std::cerr : summary) << text << "\n";
            if (result.outcome == route::PlanOutcome::Route && !toStdout)
                summary << "Jízdní záznam: " << logName << "\n";
        }
        // Running out of memory budget has a code apart from No, because the search then proved
        // nothing. A map without a route and one without a start both give No.
        switch (result.outcome) {
        case route::PlanOutcome::Route:
            return Success;
        case route::PlanOutcome::OverBudget:
            return OverBudget;
        default:
            return No;
        }
    } catch (const Problem& problem) {
        return Report(problem, args.json, Failure);
    }
}

} // namespace cli
