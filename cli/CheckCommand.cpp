// check: replays drive logs from the start under the route rules, as a judge checks logs handed in.
#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "cli/JsonNames.h"
#include "cli/Support.h"
#include "cli/SvgPicture.h"
#include "files/ByteSource.h"
#include "files/Errors.h"
#include "route/LogCheck.h"
#include "route/RouteWords.h"

namespace cli {
namespace {

using nlohmann::json;

struct CheckArgs {
    std::string map;
    std::vector<std::string> logs;
    std::string svg;
    CommonOptions common;
};

// Whether the fault is about one line of the log, whose text is then shown.
bool NamesALine(route::LogFault fault)
{
    // The two other faults concern the log as a whole or the map; CheckJson then leaves fault_line
    // and line_text null.
    return fault != route::LogFault::None && fault != route::LogFault::EndsBeforeGoal &&
           fault != route::LogFault::NoStart;
}

// A null pointer says that the path is unknown or does not apply: Define passes neither, a refused
// map comes with the map alone, and the result of one log with both.
json Blank(const std::string* mapPath, const std::string* logPath)
{
    return {{"command", "check"},
            {"outcome", nullptr},
            {"exit", nullptr},
            {"message", nullptr},
            {"window_message", nullptr},
            {"map", mapPath ? json(*mapPath) : json(nullptr)},
            {"log", logPath ? json(*logPath) : json(nullptr)},
            {"lines", nullptr},
            {"moves", nullptr},
            {"stops", nullptr},
            {"position", nullptr},
            {"velocity", nullptr},
            {"goal_at_line", nullptr},
            {"fault_line", nullptr},
            {"line_text", nullptr}};
}

// One log checked: the replay's result and what was checked.
struct Checked {
    route::LogCheckResult result;
    std::string map;
    std::string log;
};

// Overwrites the nulls of Blank, so a result has the same keys as an error; window_message stays
// null here.
json CheckJson(const Checked& checked)
{
    const route::LogCheckResult& result = checked.result;
    json object = Blank(&checked.map, &checked.log);
    object.update({{"outcome", result.Valid() ? "valid" : JsonName(result.fault)},
                   {"exit", result.Valid() ? Success : No},
                   {"message", route::VerdictText(result)},
                   {"lines", result.lines},
                   {"moves", result.moves},
                   {"stops", result.stops},
                   {"position", Point(result.position)},
                   {"velocity", Point(result.velocity)},
                   {"goal_at_line", result.goalAtLine ? json(*result.goalAtLine) : json(nullptr)}});
    if (NamesALine(result.fault))
        object.update({{"fault_line", result.lines}, {"line_text", result.faultyLine}});
    return object;
}

RenderedText CheckText(const Checked& checked)
{
    const route::LogCheckResult& result = checked.result;
    RenderedText text;
    text.full = route::VerdictText(result) + "\n" + (result.Valid() ? "Jízda: " : "Přehráno: ") +
                route::LinesText(result) + "\nPozice: " + PointText(result.position.x, result.position.y) + "\n";
    if (!result.Valid() && result.goalAtLine)
        text.full += "Cíle dosáhl už na řádku " + std::to_string(*result.goalAtLine) + ".\n";
    text.line = route::VerdictText(result) + (result.Valid() ? " " : " Přehráno: ") + route::LinesText(result);
    return text;
}

// The accelerations of the log's first `count` lines that are accelerations: the good ones, and the
// faulty one where it is an acceleration that does not land.
std::vector<route::Acceleration> LinesToDraw(std::string_view bytes, std::size_t count)
{
    std::vector<route::Acceleration> accelerations;
    // Stops at the count, at the end of the bytes or at the first line that does not parse: with
    // count 3, the lines "0,1", "1,0" and "x" give two accelerations. A newline at the very end
    // leaves nothing behind it, so no empty last line is parsed.
    while (accelerations.size() < count && !bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const route::ParsedLine parsed = route::ParseLogLine(line);
        if (parsed.fault != route::LogFault::None)
            break;
        accelerations.push_back(parsed.acceleration);
        // Without a newline the rest was the last line. Adding 1 to npos would wrap to 0 and parse
        // that line again, hence the empty view.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    }
    return accelerations;
}

Report CheckOne(const map::Grid& grid, const route::Track& track, const std::string& mapPath,
                const std::string& logPath, const Target& svg)
{
    // Both checks come before the picture is written, which could otherwise replace the very log
    // or map it is drawn from.
    svg.RefuseIfSameFile(logPath);
    svg.RefuseIfSameFile(mapPath);
    route::LogCheckResult result;
    std::string bytes; // kept only for a picture
    try {
        // Declared before the source, so it is destroyed after it and the turn covers both opening
        // and checking.
        const ReadTurn turn(logPath);
        const auto source = OpenInput(logPath);
        if (svg.Empty()) {
            result = route::CheckLog(track, *source);
        } else {
            // The bytes are needed twice, for the check and for LinesToDraw, and a source such as
            // standard input cannot be read again. Without a picture the log is checked straight
            // from the source.
            bytes = files::ReadAll(*source);
            result = route::CheckLog(track, bytes);
        }
    } catch (const files::OpenError& error) {
        throw Problem(error.what(), "Jízdní záznam " + logPath + " nelze otevřít ani přečíst.");
    }
    if (!svg.Empty()) {
        std::optional<SvgFault> fault;
        if (!result.Valid())
            fault = SvgFault{result.lines, route::FaultText(result)};
        svg.Write(SvgOfDrive(grid, LinesToDraw(bytes, result.lines), fault, route::VerdictText(result)), "Obrázek");
    }
    const Checked checked{result, mapPath, logPath};
    const RenderedText text = CheckText(checked);
    Report report;
    report.exit = result.Valid() ? Success : No;
    report.object = CheckJson(checked);
    report.text = text.full;
    report.line = text.line;
    // When the picture takes standard output, the text has to go elsewhere or the two would mix.
    report.textToStandardError = svg.IsStandardOutput();
    return report;
}

int Check(const CheckArgs& args)
{
    std::vector<std::string> inputs = args.logs;
    // The map counts too: "-" may stand for it or for a log, but standard input can be read only
    // once.
    inputs.push_back(args.map);
    RefuseStandardInputTwice(inputs);
    const auto svgs = TargetsFor("--svg", args.svg, args.logs, nullptr, ".svg");
    map::Grid grid;
    try {
        grid = LoadMap(args.map);
    } catch (const Problem& problem) {
        // Each log would be replayed on this map, so its failure is reported once, for the whole
        // command.
        return ReportAlone(problem, args.common.json, Blank(&args.map, nullptr));
    }
    const route::Track track(grid);
    return RunInputs(
        args.common, args.logs,
        [&](std::size_t i) {
            // A log that cannot be checked gets a report of its own, under its own path, instead
            // of passing for an error of the whole command.
            try {
                return CheckOne(grid, track, args.map, args.logs[i], svgs[i]);
            } catch (const Problem& problem) {
                return ProblemReport(problem, Blank(&args.map, &args.logs[i]));
            }
        },
        [&] { return Blank(&args.map, nullptr); }, {"záznam", "záznamy", "záznamů", "platný", "neplatný", nullptr});
}

Runner Define(CLI::App& command)
{
    // The options are bound to these fields by reference and filled after Define has returned; the
    // runner's copy of the pointer keeps them alive until it has run.
    auto args = std::make_shared<CheckArgs>();
    command.add_option("MAP", args->map, "Soubor s mapou (- pro vstup)")->required()->type_name("");
    command.add_option("LOG", args->logs, "Jízdní záznamy, řádky ax,ay (- pro vstup)")->required()->type_name("");
    AddValueOption(command, "--svg", args->svg, "SOUBOR",
                   "Obrázek mapy s jízdou a chybou záznamu (s více záznamy složka)");
    AddCommonOptions(command, args->common);
    return [args] {
        try {
            return Check(*args);
        } catch (const Problem& problem) {
            return ReportAlone(problem, args->common.json, Blank(nullptr, nullptr));
        }
    };
}

const bool registered =
    RegisterCommand({2, "check", "Přehraje jízdní záznamy od startu podle pravidel jízdy a řekne, zda dojedou do cíle.",
                     Define, [] { return Blank(nullptr, nullptr); }});

} // namespace
} // namespace cli
