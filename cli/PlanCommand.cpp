// plan: the route with the fewest moves, written as a drive log.
#include <CLI/CLI.hpp>

#include <iostream>

#include "car/DriveLog.h"
#include "cli/Command.h"
#include "cli/JsonNames.h"
#include "cli/Support.h"
#include "route/Planner.h"

namespace cli {
namespace {

using nlohmann::json;

struct PlanArgs {
    std::string map;
    std::string out; // empty: "vystup.txt"; "-": standard output
    std::size_t memoryBudget = route::DefaultMemoryBudget;
    bool json = false;
};

route::PlanResult PlanMap(const route::Track& track, std::size_t memoryBudget)
{
    ProgressLine progress;
    route::PlanOptions options;
    options.memoryBudget = memoryBudget;
    options.progress = [&progress](const route::PlanProgress& p) { progress.Show(p); };
    return route::Plan(track, options);
}

std::string OutcomeText(const route::PlanResult& result, const route::Track& track, std::size_t memoryBudget)
{
    switch (result.outcome) {
    case route::PlanOutcome::Route:
        // The one kind of route the proof does not see: one that stops against its own landings.
        return "Nejkratší trasa: " + Plural(result.moves, "tah", "tahy", "tahů") +
               (result.stops > 0 ? " (zastavení " + std::to_string(result.stops) + ")" : "") +
               "; kratší trasa neexistuje, leda se zastavením o vlastní stopu (A).";
    case route::PlanOutcome::NoRoute:
        return track.HasGoal() ? "Žádná trasa nevede ze startu do cíle, leda se zastavením o vlastní stopu (A)."
                               : "Žádná trasa nevede ze startu do cíle.";
    case route::PlanOutcome::NoStart:
        return "Mapa nemá start (S).";
    case route::PlanOutcome::OverBudget:
        return "Hledání by překročilo paměťový limit " + SizeText(memoryBudget) +
               "; nejkratší trasa není prokázána, proto žádnou nevypisuji. Zvyšte limit volbou --memory.";
    }
    return "";
}

json PlanJson(const route::PlanResult& result, const std::string& text, const map::TextLines& log,
              const json& logName)
{
    json routeLines = json::array();
    log.ForEachLine([&routeLines](std::string_view line) { routeLines.push_back(line); });
    json out = {{"command", "plan"},
                {"outcome", JsonName(result.outcome)},
                {"message", text},
                {"states_settled", result.settled},
                {"peak_bytes", result.peakBytes},
                {"lower_bound", result.lowerBound},
                {"exact_search", result.exactSearch}};
    if (result.outcome == route::PlanOutcome::Route) {
        out["moves"] = result.moves;
        out["stops"] = result.stops;
        out["route"] = routeLines;
        out["log"] = logName;
    }
    return out;
}

int ExitFor(route::PlanOutcome outcome)
{
    switch (outcome) {
    case route::PlanOutcome::Route:
        return Success;
    case route::PlanOutcome::OverBudget:
        return OverBudget;
    case route::PlanOutcome::NoRoute:
    case route::PlanOutcome::NoStart:
        return No;
    }
    return No;
}

int Plan(const PlanArgs& args)
{
    try {
        const map::Grid grid = LoadMap(args.map);
        const route::Track track(grid);
        const route::PlanResult result = PlanMap(track, args.memoryBudget);
        const map::TextLines log = RouteLog(result.route);
        const bool toStdout = args.out == "-";
        const bool found = result.outcome == route::PlanOutcome::Route;
        if (found && !toStdout)
            SaveLog(args.out, log);

        const std::string text = OutcomeText(result, track, args.memoryBudget);
        const std::string logName = LogName(args.out);
        if (args.json) {
            std::cout << Dump(PlanJson(result, text, log, toStdout ? json(nullptr) : json(logName))) << "\n";
            return ExitFor(result.outcome);
        }
        std::ostream& summary = toStdout ? std::cerr : std::cout;
        if (toStdout && found)
            std::cout << car::DriveLogBytes(log);
        (result.outcome == route::PlanOutcome::OverBudget ? std::cerr : summary) << text << "\n";
        if (found && !toStdout)
            summary << "Jízdní záznam: " << logName << "\n";
        return ExitFor(result.outcome);
    } catch (const Problem& problem) {
        return Report(problem, args.json, Failure);
    }
}

Runner Define(CLI::App& command)
{
    auto args = std::make_shared<PlanArgs>();
    command.add_option("MAP", args->map, "Soubor s mapou")->required();
    command.add_option("--out", args->out, "Kam uložit jízdní záznam (jinak vystup.txt; - pro výstup)");
    command.add_option("--memory", args->memoryBudget, "Paměťový limit hledání, např. 8G nebo 512M")
        ->transform(CLI::AsSizeValue(false))
        ->default_str("8G");
    command.add_flag("--json", args->json, "Výsledek jako jeden objekt JSON");
    return [args] { return Plan(*args); };
}

const bool registered =
    RegisterCommand({3, "plan", "Najde trasu s nejmenším počtem tahů a uloží ji jako jízdní záznam.", Define});

} // namespace
} // namespace cli
