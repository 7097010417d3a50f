// drive: "Načíst", "Najít trasu" and "Krok" until the goal, as the window does; the log is saved at the goal.
#include <CLI/CLI.hpp>

#include <optional>

#include "car/CarState.h"
#include "car/DriveLog.h"
#include "car/StartLocator.h"
#include "car/StepRule.h"
#include "cli/Command.h"
#include "cli/JsonNames.h"
#include "cli/Support.h"
#include "cli/SvgPicture.h"
#include "route/RouteWords.h"

namespace cli {
namespace {

using nlohmann::json;

// The help text of --max-moves states the same number in words of its own, so the two have to
// change together.
constexpr long long DefaultMaxClicks = 100000;

struct DriveArgs {
    std::vector<std::string> maps;
    std::string out; // empty: "vystup.txt" in the current directory
    // Kept as text so that empty can mean "not given"; Drive turns it into a number and picks the
    // default.
    std::string maxMoves;
    std::string svg;
    CommonOptions common;
};

// DriveMap fills the drive itself; DriveOne adds the map's path and savedAs afterwards, before the
// result is rendered. Each counted click is either a move or a stop, so clicks equals moves plus
// stops.
struct DriveResult {
    DriveEnd end = DriveEnd::ClickLimit;
    bool hasStart = true;
    long long clicks = 0; // lines of the log: moves and stops
    long long moves = 0;
    long long stops = 0;
    car::CarState car;
    map::TextLines log;
    std::string map;                    // the map's path as given
    std::optional<std::string> savedAs; // where the log went on its own ("-": standard output)
};

// Clicks "Krok" until the goal, two stops in a row, a click that would change nothing or the limit.
DriveResult DriveMap(map::Grid& grid, long long maxClicks)
{
    DriveResult result; // the car at rest at (0, 0), as when the program starts
    result.hasStart = car::LocateStart(result.car, grid);
    bool stoppedLast = false;
    while (result.clicks < maxClicks) {
        const car::StepOutcome outcome = car::Step(result.car, grid, result.log);
        // Returns before the count, so a click without effect appears neither in clicks nor in the
        // limit.
        if (outcome == car::StepOutcome::Nothing) {
            result.end = DriveEnd::NoChange;
            return result;
        }
        ++result.clicks;
        if (outcome == car::StepOutcome::Stopped) {
            ++result.stops;
            // A stop after a move only sets the flag, and the next move clears it; a second stop
            // straight after the first ends the drive, with both counted.
            if (stoppedLast) {
                result.end = DriveEnd::BoxedIn;
                return result;
            }
            stoppedLast = true;
            continue;
        }
        ++result.moves;
        stoppedLast = false;
        // The goal is tested within the pass, before the limit: with a limit of 1, a first click
        // that reaches the goal ends as Goal and not as ClickLimit.
        if (outcome == car::StepOutcome::Goal) {
            result.end = DriveEnd::Goal;
            return result;
        }
    }
    result.end = DriveEnd::ClickLimit;
    return result;
}

const char* StatusText(DriveEnd end)
{
    switch (end) {
    case DriveEnd::Goal:
        return car::StatusText(car::StepOutcome::Goal);
    case DriveEnd::BoxedIn:
        return "Srážkopředpokládač zastavil trasobot dvakrát za sebou: trasobot se nemá kam pohnout.";
    case DriveEnd::NoChange:
        return "Další krok by nic nezměnil: trasobot nemá kam jet.";
    case DriveEnd::ClickLimit:
        return "Trasobot nedojel do cíle ani po povoleném počtu kroků.";
    }
    return "";
}

// A null path is for errors that belong to no single map. DriveJson starts from this object too,
// so results and errors share their keys.
json Blank(const std::string* mapPath)
{
    return {{"command", "drive"}, {"outcome", nullptr},        {"exit", nullptr},
            {"message", nullptr}, {"window_message", nullptr}, {"map", mapPath ? json(*mapPath) : json(nullptr)},
            {"log", nullptr},     {"lines", nullptr},          {"moves", nullptr},
            {"stops", nullptr},   {"position", nullptr},       {"velocity", nullptr},
            {"route", nullptr}};
}

std::string CountsText(const DriveResult& result)
{
    return route::LinesText(result.clicks, result.moves, result.stops);
}

// "route" holds the log's lines only at the goal, while the counts, position and velocity are
// given for each end.
json DriveJson(const DriveResult& result)
{
    const bool goal = result.end == DriveEnd::Goal;
    json object = Blank(&result.map);
    object.update({{"outcome", JsonName(result.end)},
                   {"exit", goal ? Success : No},
                   {"message", StatusText(result.end)},
                   {"log", result.savedAs ? json(*result.savedAs) : json(nullptr)},
                   {"lines", result.clicks},
                   {"moves", result.moves},
                   {"stops", result.stops},
                   {"position", Point({result.car.CarX, result.car.CarY})},
                   {"velocity", Point({result.car.VelX, result.car.VelY})},
                   {"route", goal ? RouteJson(result.log) : json(nullptr)}});
    return object;
}

RenderedText DriveText(const DriveResult& result)
{
    RenderedText text;
    text.full = std::string(StatusText(result.end)) + "\nJízda: " + CountsText(result) +
                "\nPozice: " + PointText(result.car.CarX, result.car.CarY) + "\n";
    // With "-" the log is already in the output, so the full text names no file; the one-line form
    // still shows the dash.
    if (result.savedAs && *result.savedAs != "-")
        text.full += "Jízdní záznam: " + *result.savedAs + "\n";
    text.line = std::string(StatusText(result.end)) + " " + CountsText(result) +
                (result.savedAs ? ", záznam " + *result.savedAs : std::string());
    return text;
}

Report DriveOne(const DriveArgs& args, long long maxClicks, const std::string& mapPath, const Target& out,
                const Target& svg)
{
    // Before the map is loaded and before anything is written, so a target that is the map itself
    // cannot replace it.
    out.RefuseIfSameFile(mapPath);
    svg.RefuseIfSameFile(mapPath);
    map::Grid grid = LoadMap(mapPath);
    // DriveMap works on the grid it is given and may change it; the picture needs the map as
    // loaded.
    const map::Grid original = grid;
    DriveResult result = DriveMap(grid, maxClicks);
    result.map = mapPath;
    const bool goal = result.end == DriveEnd::Goal;
    // Under --json, a log meant for standard output is the object's "route", not a second text there.
    const bool logToOutput = goal && out.IsStandardOutput() && !args.common.json;
    const bool saved = goal && !(out.IsStandardOutput() && args.common.json);
    if (saved)
        out.Write(car::DriveLogBytes(result.log), "Jízdní záznam");
    // Drawn for each end, not only the goal. It comes after the log, so if the picture fails the
    // log is already written.
    if (!svg.Empty())
        svg.Write(SvgOfDrive(original, Accelerations(result.log), std::nullopt, StatusText(result.end)), "Obrázek");
    // Set before DriveText and DriveJson run, since both read it to say where the log went.
    if (saved)
        result.savedAs = out.IsStandardOutput() ? "-" : out.Name();

    const RenderedText text = DriveText(result);
    Report report;
    report.exit = goal ? Success : No;
    report.object = DriveJson(result);
    report.text = text.full;
    report.line = text.line;
    // Either a log or a picture on standard output pushes the text to standard error, so the
    // output holds that one thing.
    report.textToStandardError = logToOutput || svg.IsStandardOutput();
    if (!result.hasStart)
        report.diagnostics =
            "trasobot-cli: Mapa " + mapPath + " nemá start (S); trasobot vyjíždí z (0, 0) jako v okně po spuštění.\n";
    return report;
}

int Drive(const DriveArgs& args)
{
    // Settled before any map is read; the smallest limit accepted is 1.
    const long long maxClicks =
        args.maxMoves.empty() ? DefaultMaxClicks
                              : ParseCount("--max-moves", args.maxMoves, 1, std::numeric_limits<long long>::max());
    RefuseStandardInputTwice(args.maps);
    // Both lists run parallel to the maps: index i picks the map, its log target and its picture
    // target.
    const auto outs = TargetsFor("--out", args.out, args.maps, car::DriveLogFileName, "-vystup.txt");
    const auto svgs = TargetsFor("--svg", args.svg, args.maps, nullptr, ".svg");
    return RunInputs(
        args.common, args.maps,
        [&](std::size_t i) {
            // A map that fails is reported under its own path and does not end the command through
            // the handler in Define.
            try {
                return DriveOne(args, maxClicks, args.maps[i], outs[i], svgs[i]);
            } catch (const Problem& problem) {
                return ProblemReport(problem, Blank(&args.maps[i]));
            }
        },
        [] { return Blank(nullptr); }, {"mapa", "mapy", "map", "v cíli", "bez cíle", nullptr});
}

Runner Define(CLI::App& command)
{
    // Shared with the runner, because the parser fills the fields after this function has
    // returned.
    auto args = std::make_shared<DriveArgs>();
    command.add_option("MAP", args->maps, "Soubory s mapami (místní cesta, sdílená složka, - pro vstup)")
        ->required()
        ->type_name("");
    AddValueOption(command, "-o,--out", args->out, "SOUBOR",
                   "Kam uložit jízdní záznam (jinak vystup.txt; - pro výstup; s více mapami složka)");
    AddValueOption(command, "--max-moves", args->maxMoves, "N", "Nejvýš tolik kliknutí na Krok (jinak 100000)");
    AddValueOption(command, "--svg", args->svg, "SOUBOR", "Obrázek mapy s jízdou (s více mapami složka)");
    AddCommonOptions(command, args->common);
    return [args] {
        try {
            return Drive(*args);
        } catch (const Problem& problem) {
            // For problems that concern the command as a whole, such as a refused --max-moves or
            // standard input named twice, hence no map in the object.
            return ReportAlone(problem, args->common.json, Blank(nullptr));
        }
    };
}

// The 1 puts drive ahead of check, which registers with 2, whichever initialiser runs first.
const bool registered =
    RegisterCommand({1, "drive", "Načíst, Najít trasu a Krok až do cíle, jako v okně; v cíli uloží jízdní záznam.",
                     Define, [] { return Blank(nullptr); }});

} // namespace
} // namespace cli
