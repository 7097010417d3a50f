// plan: the route with the fewest lines, written as a drive log.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>

#include "car/DriveLog.h"
#include "cli/Command.h"
#include "cli/JsonNames.h"
#include "cli/Support.h"
#include "cli/SvgPicture.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"
#include "route/Planner.h"
#include "route/RouteWords.h"

namespace cli {
namespace {

using nlohmann::json;

struct PlanArgs {
    std::vector<std::string> maps;
    std::string out; // empty: "vystup.txt"; "-": standard output
    std::string memory;
    std::string time;
    std::string svg;
    CommonOptions common;
};

struct Budgets {
    std::chrono::milliseconds time = route::DefaultTimeBudget;
    std::size_t memory = route::DefaultMemoryBudget;  // the whole process's peak
    std::size_t perPlan = route::DefaultMemoryBudget; // what each search may hold, with others beside it
    bool progress = false;
};

// What the process holds now, which the searches must leave room for.
std::size_t ResidentBytes()
{
    unsigned long long pages = 0;
    unsigned long long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu %llu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The budget bounds the process, not the search alone: the program, the maps and the allocator's slack
// come off it first, and searches that run side by side share the rest. Each map being planned is held
// as its file's bytes, its lines and its grid beside the search, at most the largest map's cells each.
std::size_t PerPlanBudget(std::size_t memory, unsigned concurrent)
{
    constexpr std::size_t LoadedMapBytes = 3 * map::MaxMapRows * map::MaxLineChars;
    const std::size_t reserved = ResidentBytes() + memory / 16 + concurrent * LoadedMapBytes;
    if (memory <= reserved)
        return 1;
    return (memory - reserved) / concurrent;
}

route::PlanResult PlanMap(const route::Track& track, const Budgets& budgets)
{
    ProgressLine progress(budgets.progress);
    route::PlanOptions options;
    options.memoryBudget = budgets.perPlan;
    options.timeBudget = budgets.time;
    options.progress = [&progress](const route::PlanProgress& p) {
        progress.Show(p.settled, p.bound, p.bestLines, p.memoryBytes);
    };
    return route::Plan(track, options);
}

std::string LimitText(route::Budget exceeded, const Budgets& budgets)
{
    switch (exceeded) {
    case route::Budget::Memory:
        return "paměťovém limitu " + SizeText(budgets.memory) + " (volba --memory)";
    case route::Budget::Time:
        return "časovém limitu " + SecondsText(budgets.time) + " (volba --time)";
    case route::Budget::None:
        break;
    }
    return "limitu";
}

// A search cut short says exactly what it proved: the route it found, if any, and the lower bound.
std::string UnprovenText(const route::PlanResult& result, const std::string& end)
{
    const std::string bound =
        "žádná trasa nemá méně než " + route::Plural(result.lowerBound, "řádek", "řádky", "řádků");
    if (result.route.empty())
        return end + " bez nalezené trasy; prokázáno je jen, že " + bound + ".";
    return end + ". Nalezená trasa: " + route::LinesText(result.lines, result.moves, result.stops) +
           "; prokázáno je, že " + bound +
           (result.lowerBound < result.lines ? ", kratší trasa ale může existovat." : ".");
}

std::string OutcomeText(const route::PlanResult& result, const Budgets& budgets)
{
    switch (result.outcome) {
    case route::PlanOutcome::Route:
        return "Nejkratší trasa: " + route::LinesText(result.lines, result.moves, result.stops) +
               "; kratší trasa neexistuje.";
    case route::PlanOutcome::NoRoute:
        return "Žádná trasa nevede ze startu do cíle.";
    case route::PlanOutcome::NoStart:
        return "Mapa nemá start (S).";
    case route::PlanOutcome::OverBudget:
        return UnprovenText(result, "Hledání skončilo na " + LimitText(result.exceeded, budgets));
    case route::PlanOutcome::Cancelled:
        return UnprovenText(result, "Hledání bylo přerušeno");
    }
    return "";
}

int ExitFor(route::PlanOutcome outcome)
{
    switch (outcome) {
    case route::PlanOutcome::Route:
        return Success;
    case route::PlanOutcome::OverBudget:
    case route::PlanOutcome::Cancelled:
        return OverBudget;
    case route::PlanOutcome::NoRoute:
    case route::PlanOutcome::NoStart:
        return No;
    }
    return No;
}

json Blank(const std::string* mapPath)
{
    return {{"command", "plan"},  {"outcome", nullptr},        {"exit", nullptr},
            {"message", nullptr}, {"window_message", nullptr}, {"map", mapPath ? json(*mapPath) : json(nullptr)},
            {"log", nullptr},     {"lines", nullptr},          {"moves", nullptr},
            {"stops", nullptr},   {"route", nullptr},          {"lower_bound", nullptr},
            {"budget", nullptr},  {"states_settled", nullptr}, {"peak_bytes", nullptr}};
}

// One map planned: the planner's result and what it was planned with.
struct Planned {
    route::PlanResult result;
    map::TextLines log; // the route as a drive log
    std::string map;
    std::optional<std::string> savedAs; // where the log went on its own ("-": standard output)
};

json PlanJson(const Planned& planned, const Budgets& budgets)
{
    const route::PlanResult& result = planned.result;
    const bool hasRoute = !result.route.empty();
    const auto ifRoute = [hasRoute](const json& value) { return hasRoute ? value : json(nullptr); };
    json object = Blank(&planned.map);
    object.update(
        {{"outcome", JsonName(result.outcome)},
         {"exit", ExitFor(result.outcome)},
         {"message", OutcomeText(result, budgets)},
         {"log", planned.savedAs ? json(*planned.savedAs) : json(nullptr)},
         {"lines", ifRoute(result.lines)},
         {"moves", ifRoute(result.moves)},
         {"stops", ifRoute(result.stops)},
         {"route", ifRoute(RouteJson(planned.log))},
         {"lower_bound", result.outcome == route::PlanOutcome::NoStart ? json(nullptr) : json(result.lowerBound)},
         {"budget", result.exceeded == route::Budget::None ? json(nullptr) : json(JsonName(result.exceeded))},
         {"states_settled", result.settled},
         {"peak_bytes", result.peakBytes}});
    return object;
}

RenderedText PlanText(const Planned& planned, const Budgets& budgets)
{
    RenderedText text;
    text.full = OutcomeText(planned.result, budgets) + "\n";
    if (planned.savedAs && *planned.savedAs != "-")
        text.full += "Jízdní záznam: " + *planned.savedAs + "\n";
    text.line =
        OutcomeText(planned.result, budgets) + (planned.savedAs ? " Záznam " + *planned.savedAs + "." : std::string());
    return text;
}

Report PlanOne(const PlanArgs& args, const Budgets& budgets, const std::string& mapPath, const Target& out,
               const Target& svg)
{
    out.RefuseIfSameFile(mapPath);
    svg.RefuseIfSameFile(mapPath);
    const map::Grid grid = LoadMap(mapPath);
    const route::Track track(grid);
    Planned planned{PlanMap(track, budgets), {}, mapPath, std::nullopt};
    const route::PlanResult& result = planned.result;
    planned.log = RouteLog(result.route);
    // A route found within the budget is written even when it is not proven shortest: it is a valid drive,
    // and the exit status says what is proven.
    const bool hasRoute = !result.route.empty();
    const bool logToOutput = hasRoute && out.IsStandardOutput() && !args.common.json;
    const bool saved = hasRoute && !(out.IsStandardOutput() && args.common.json);
    if (saved) {
        out.Write(car::DriveLogBytes(planned.log), "Jízdní záznam");
        planned.savedAs = out.IsStandardOutput() ? "-" : out.Name();
    }
    if (!svg.Empty())
        svg.Write(SvgOfDrive(grid, result.route, std::nullopt, OutcomeText(result, budgets)), "Obrázek");

    const RenderedText text = PlanText(planned, budgets);
    Report report;
    report.exit = ExitFor(result.outcome);
    report.object = PlanJson(planned, budgets);
    report.text = text.full;
    report.line = text.line;
    // An answer that is not proven is said on standard error, where the reader of a script looks.
    report.textToStandardError = logToOutput || svg.IsStandardOutput() || report.exit == OverBudget;
    return report;
}

int Plan(const PlanArgs& args)
{
    Budgets budgets;
    if (!args.memory.empty())
        budgets.memory = ParseSize("--memory", args.memory);
    if (!args.time.empty())
        budgets.time = ParseSeconds("--time", args.time);
    RefuseStandardInputTwice(args.maps);
    const auto outs = TargetsFor("--out", args.out, args.maps, car::DriveLogFileName, "-vystup.txt");
    const auto svgs = TargetsFor("--svg", args.svg, args.maps, nullptr, ".svg");
    const auto concurrent = static_cast<unsigned>(std::min<std::size_t>(JobCount(args.common), args.maps.size()));
    budgets.perPlan = PerPlanBudget(budgets.memory, concurrent);
    budgets.progress = concurrent == 1 && !args.common.quiet;
    return RunInputs(
        args.common, args.maps,
        [&](std::size_t i) {
            try {
                return PlanOne(args, budgets, args.maps[i], outs[i], svgs[i]);
            } catch (const Problem& problem) {
                return ProblemReport(problem, Blank(&args.maps[i]));
            }
        },
        [] { return Blank(nullptr); }, {"mapa", "mapy", "map", "trasa", "bez trasy", "neprokázáno"});
}

Runner Define(CLI::App& command)
{
    auto args = std::make_shared<PlanArgs>();
    command.add_option("MAP", args->maps, "Soubory s mapami (- pro vstup)")->required()->type_name("");
    AddValueOption(command, "-o,--out", args->out, "SOUBOR",
                   "Kam uložit jízdní záznam (jinak vystup.txt; - pro výstup; s více mapami složka)");
    AddValueOption(command, "--memory", args->memory, "VELIKOST",
                   "Nejvýš tolik paměti pro celý proces, např. 512M nebo 8G (jinak 8G)");
    AddValueOption(command, "--time", args->time, "SEKUNDY", "Nejvýš tolik sekund hledání na mapu (jinak 300)");
    AddValueOption(command, "--svg", args->svg, "SOUBOR", "Obrázek mapy s trasou (s více mapami složka)");
    AddCommonOptions(command, args->common);
    return [args] {
        try {
            return Plan(*args);
        } catch (const Problem& problem) {
            return ReportAlone(problem, args->common.json, Blank(nullptr));
        }
    };
}

const bool registered =
    RegisterCommand({3, "plan", "Najde trasu s nejmenším počtem řádků a uloží ji jako jízdní záznam.", Define,
                     [] { return Blank(nullptr); }});

} // namespace
} // namespace cli
