#pragma once
// What the commands of trasobot-cli share: exit codes, problems, the options every command has, loading
// maps and logs ("-" is standard input), writing a drive log ("-" is standard output), running a batch
// of inputs and printing their reports, the progress line, and the small texts every command prints.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/ByteSource.h"
#include "map/Coordinates.h"
#include "map/Grid.h"
#include "map/TextLines.h"
#include "route/RouteRules.h"

namespace CLI {
class App;
}

namespace cli {

enum ExitCode : int {
    Success = 0,    // goal reached, log valid, route found
    No = 1,         // no goal, log invalid, no route
    Failure = 2,    // bad arguments, a file that cannot be read, a refused map, a log that cannot be written
    OverBudget = 3, // plan: a budget ended the search before it proved its answer
};

// The worse of two exit codes: a failure, then an unproven answer, then a no, then success.
int Worse(int a, int b);

// A failure to report: the text the window's error box would show (empty where the window is silent
// or has no such error, as for arguments), and what it means here in Czech.
struct Problem : std::runtime_error {
    Problem(const std::string& windowText, std::string czech) : std::runtime_error(windowText), detail(std::move(czech))
    {
    }
    std::string detail;
};

// A bad argument: a Czech message that names what was wrong.
Problem ArgumentProblem(const std::string& czech);

// Text fit for a terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8 are shown as
// \xHH; everything else, Czech letters and backslashes of share paths among them, stays.
std::string Shown(std::string_view text);

nlohmann::json Point(map::MapPoint p);
std::string PointText(long long x, long long y);
std::string SizeText(std::size_t bytes);
std::string SecondsText(std::chrono::milliseconds time);

// Opens a map or a log: "-" is standard input, anything else files::OpenForReading.
std::unique_ptr<files::ByteSource> OpenInput(const std::string& path);

// Held while a file is opened and read. The share layer tells its connections apart on the assumption
// that one share read runs at a time, as in the window, so inputs on shares take turns; local files do
// not wait.
class ReadTurn {
public:
    explicit ReadTurn(const std::string& path);

private:
    std::unique_lock<std::mutex> lock_;
};

// What "Načíst" does, on a grid as fresh as the window's at start; a map the window would refuse in
// silence is an error here. Throws Problem.
map::Grid LoadMap(const std::string& path);

// Where a command writes what it makes: a drive log, a picture.
class Target {
public:
    Target() = default;
    explicit Target(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    bool Empty() const { return name_.empty(); }
    // "-", or a path that is this process's standard output however it resolves (/dev/stdout, a file
    // that standard output was redirected to): written through standard output, in order with the rest.
    bool IsStandardOutput() const;
    // Writes `bytes`. Standard output as above; a device, a FIFO or a terminal is written as it is and
    // never replaced; a regular file is replaced all or nothing. Throws Problem naming `what`.
    void Write(std::string_view bytes, const char* what) const;
    // Refuses (Problem) a target that is the file `input` itself, so that it is never overwritten.
    void RefuseIfSameFile(const std::string& input) const;

private:
    std::string name_;
};

// The drive log of a route, one line per acceleration.
map::TextLines RouteLog(const std::vector<route::Acceleration>& route);
nlohmann::json RouteJson(const map::TextLines& log);
// The accelerations of a drive log's lines; every line must be one.
std::vector<route::Acceleration> Accelerations(const map::TextLines& log);

// The options every command has.
struct CommonOptions {
    bool json = false;
    bool quiet = false;
    std::string jobs; // empty: as many as the machine has cores
};
void AddCommonOptions(CLI::App& command, CommonOptions& options);
// Adds an option with a value, shown in the help as `type`.
void AddValueOption(CLI::App& command, const char* name, std::string& value, const char* type, const char* help);

// Argument values, parsed here so that a bad one gets a Czech message naming the option.
long long ParseCount(const char* option, const std::string& text, long long least, long long most);
std::size_t ParseSize(const char* option, const std::string& text);
std::chrono::milliseconds ParseSeconds(const char* option, const std::string& text);
unsigned JobCount(const CommonOptions& options);

// Where the output of one input goes when a command has several: into the folder `out` (the current
// folder when empty) as the input's file name without its extension plus `suffix`. With one input,
// `out` itself, or `single` when empty. Throws Problem when several inputs are given and `out` is not a
// folder, or when two inputs would write the same file.
std::vector<Target> TargetsFor(const char* option, const std::string& out, const std::vector<std::string>& inputs,
                               const char* single, const char* suffix);

// Refuses more than one "-" among the inputs: standard input can be read once.
void RefuseStandardInputTwice(const std::vector<std::string>& inputs);

// What a command's text renderer makes of one input: the full text when it is alone, one line in a batch.
struct RenderedText {
    std::string full;
    std::string line;
};

// What one input of a command came to, rendered by the command's renderers.
struct Report {
    int exit = Failure;
    nlohmann::json object;            // the JSON renderer's object
    std::string text;                 // the text renderer's full text, one input alone
    std::string line;                 // the text renderer's one line, in a batch
    std::string diagnostics;          // for standard error, before the result (warnings, errors)
    bool textToStandardError = false; // the result's own bytes went to standard output
};

// The words a command uses in its final count: the noun of its inputs and a word for each exit code.
struct CountWords {
    const char* one;
    const char* twoToFour;
    const char* many;
    const char* success;
    const char* no;
    const char* overBudget;
};

// The JSON object of a command with every key it has, each null: the renderers fill in what they know.
using BlankObject = std::function<nlohmann::json()>;

// Turns a problem into the report of an input: the message on standard error, and `object` (the
// command's blank object for that input) with outcome "error".
Report ProblemReport(const Problem& problem, nlohmann::json object);

// Runs `run` for every input, up to `jobs` at once, and prints the reports in the order of the inputs:
// one input as its full text, several as one line each and a final count; with --json one object per
// line. Returns the worst exit code, Failure when standard output could not be written.
int RunInputs(const CommonOptions& options, const std::vector<std::string>& labels,
              const std::function<Report(std::size_t index)>& run, const BlankObject& blank, const CountWords& words);

// Prints an error that ends the command before any input ran (bad arguments) and returns Failure.
int ReportAlone(const Problem& problem, bool asJson, const nlohmann::json& object);

// A line on standard error, rewritten in place, once a search has run for a second; only on a terminal.
class ProgressLine {
public:
    explicit ProgressLine(bool wanted);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `bound`: no route has fewer lines; `bestLines`: the best route so far, 0 for none yet.
    void Show(unsigned long long settled, int bound, int bestLines, std::size_t memoryBytes);

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point begun_;
    Clock::time_point last_{};
};

// Whether standard error is a terminal, so a progress line can be shown.
bool StandardErrorIsTerminal();

} // namespace cli
