// check: replays a drive log from the start under the route rules, as a judge checks a log handed in.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/Command.h"
#include "cli/JsonNames.h"
#include "cli/Support.h"
#include "files/ByteSource.h"
#include "files/Errors.h"
#include "route/LogCheck.h"

namespace cli {
namespace {

using nlohmann::json;

struct CheckArgs {
    std::string map;
    std::string log;
    bool json = false;
};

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

route::LogCheckResult CheckLogFile(const route::Track& track, const std::string& path)
{
    try {
        const auto source = files::OpenForReading(path);
        return route::CheckLog(track, *source);
    } catch (const files::OpenError& error) {
        throw Problem(error.what(), "Jízdní záznam " + path + " nelze otevřít ani přečíst.");
    }
}

json CheckJson(const route::LogCheckResult& result)
{
    json out = {{"command", "check"},
                {"valid", result.Valid()},
                {"fault", JsonName(result.fault)},
                {"lines", result.lines},
                {"moves", result.moves},
                {"stops", result.stops},
                {"goal_at_line", result.goalAtLine ? json(*result.goalAtLine) : json(nullptr)},
                {"position", Point(result.position)},
                {"velocity", Point(result.velocity)}};
    if (!result.Valid()) {
        out["message"] = FaultText(result);
        if (result.fault != route::LogFault::EndsBeforeGoal && result.fault != route::LogFault::NoStart)
            out["line_text"] = result.faultyLine;
    }
    return out;
}

std::string CheckText(const route::LogCheckResult& result)
{
    if (result.Valid())
        return "Záznam je platný: trasobot je v cíli na řádku " + std::to_string(*result.goalAtLine) + ".\n" +
               "Řádků: " + std::to_string(result.lines) + " (tahů " + std::to_string(result.moves) +
               ", zastavení " + std::to_string(result.stops) + ")\n" + "Pozice: " +
               PointText(result.position.x, result.position.y) + "\n";
    std::string text = "Záznam není platný. " + FaultText(result) + "\n" + "Tahů: " + std::to_string(result.moves) +
                       ", zastavení: " + std::to_string(result.stops) + "\n";
    if (result.goalAtLine)
        text += "Cíle dosáhl už na řádku " + std::to_string(*result.goalAtLine) + ".\n";
    return text;
}

int Check(const CheckArgs& args)
{
    try {
        const map::Grid grid = LoadMap(args.map);
        const route::Track track(grid);
        const route::LogCheckResult result = CheckLogFile(track, args.log);
        if (args.json)
            std::cout << Dump(CheckJson(result)) << "\n";
        else
            std::cout << CheckText(result);
        return result.Valid() ? Success : No;
    } catch (const Problem& problem) {
        return Report(problem, args.json, Failure);
    }
}

Runner Define(CLI::App& command)
{
    auto args = std::make_shared<CheckArgs>();
    command.add_option("MAP", args->map, "Soubor s mapou")->required();
    command.add_option("LOG", args->log, "Jízdní záznam (řádky ax,ay)")->required();
    command.add_flag("--json", args->json, "Výsledek jako jeden objekt JSON");
    return [args] { return Check(*args); };
}

const bool registered = RegisterCommand(
    {2, "check", "Přehraje jízdní záznam od startu podle pravidel jízdy a řekne, zda dojede do cíle.", Define});

} // namespace
} // namespace cli
