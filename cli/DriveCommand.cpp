// drive: "Načíst", "Najít trasu" and "Krok" until the goal, as the window does; the log is saved at the goal.
#include <CLI/CLI.hpp>

#include <iostream>

#include "car/CarState.h"
#include "car/DriveLog.h"
#include "car/StartLocator.h"
#include "car/StepRule.h"
#include "cli/Command.h"
#include "cli/JsonNames.h"
#include "cli/Support.h"

namespace cli {
namespace {

using nlohmann::json;

struct DriveArgs {
    std::string map;
    std::string out; // empty: "vystup.txt" in the current directory
    long long maxClicks = 100000;
    bool json = false;
};

struct DriveResult {
    DriveEnd end = DriveEnd::ClickLimit;
    bool hasStart = true;
    long long clicks = 0;
    std::size_t moves = 0;
    std::size_t stops = 0;
    car::CarState car;
    map::TextLines log;
};

// Clicks "Krok" until the goal, two stops in a row, a click that would change nothing or the limit.
DriveResult DriveMap(map::Grid& grid, long long maxClicks)
{
    DriveResult result; // the car at rest at (0, 0), as when the program starts
    result.hasStart = car::LocateStart(result.car, grid);
    bool stoppedLast = false;
    while (result.clicks < maxClicks) {
        const car::StepOutcome outcome = car::Step(result.car, grid, result.log);
        if (outcome == car::StepOutcome::Nothing) {
            result.end = DriveEnd::NoChange;
            return result;
        }
        ++result.clicks;
        if (outcome == car::StepOutcome::Stopped) {
            ++result.stops;
            if (stoppedLast) {
                result.end = DriveEnd::BoxedIn;
                return result;
            }
            stoppedLast = true;
            continue;
        }
        ++result.moves;
        stoppedLast = false;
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

json DriveJson(const DriveResult& result, const std::string& logName)
{
    return {{"command", "drive"},
            {"outcome", JsonName(result.end)},
            {"clicks", result.clicks},
            {"moves", result.moves},
            {"stops", result.stops},
            {"position", Point({result.car.CarX, result.car.CarY})},
            {"velocity", Point({result.car.VelX, result.car.VelY})},
            {"log", result.end == DriveEnd::Goal ? json(logName) : json(nullptr)}};
}

std::string DriveText(const DriveResult& result, const std::string& logName)
{
    std::string text = std::string(StatusText(result.end)) + "\n" + "Kroků: " + std::to_string(result.clicks) +
                       " (tahů " + std::to_string(result.moves) + ", zastavení " + std::to_string(result.stops) +
                       ")\n" + "Pozice: " + PointText(result.car.CarX, result.car.CarY) + "\n";
    if (result.end == DriveEnd::Goal)
        text += "Jízdní záznam: " + logName + "\n";
    return text;
}

int Drive(const DriveArgs& args)
{
    try {
        map::Grid grid = LoadMap(args.map);
        const DriveResult result = DriveMap(grid, args.maxClicks);
        if (!result.hasStart)
            std::cerr << "trasobot-cli: Mapa nemá start (S); trasobot vyjíždí z (0, 0) jako v okně po spuštění.\n";
        if (result.end == DriveEnd::Goal)
            SaveLog(args.out, result.log);
        const std::string logName = LogName(args.out);
        if (args.json)
            std::cout << Dump(DriveJson(result, logName)) << "\n";
        else
            std::cout << DriveText(result, logName);
        return result.end == DriveEnd::Goal ? Success : No;
    } catch (const Problem& problem) {
        return Report(problem, args.json, Failure);
    }
}

Runner Define(CLI::App& command)
{
    auto args = std::make_shared<DriveArgs>();
    command.add_option("MAP", args->map, "Soubor s mapou (místní cesta nebo sdílená složka)")->required();
    command.add_option("--max-moves", args->maxClicks, "Nejvýš tolik kliknutí na Krok")
        ->check(CLI::PositiveNumber)
        ->default_val(100000);
    command.add_option("--out", args->out, "Kam uložit jízdní záznam (jinak vystup.txt)");
    command.add_flag("--json", args->json, "Výsledek jako jeden objekt JSON");
    return [args] { return Drive(*args); };
}

const bool registered = RegisterCommand(
    {1, "drive", "Načíst, Najít trasu a Krok až do cíle, jako v okně; v cíli uloží jízdní záznam.", Define});

} // namespace
} // namespace cli
