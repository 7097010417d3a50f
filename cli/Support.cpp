/*
 * Runs a command over its inputs and carries the results out. RunInputs hands each input's index
 * to the command's callback, on this thread or on workers, and each Report passes through Reports
 * to the printer, which works in input order. Failures travel as Problem exceptions and become
 * reports in RunOne or ReportAlone, so the user gets a message and an exit code. Around that path
 * stand the option parsers, the opening of inputs and the Target class, which writes to a stream,
 * a device or a file. Text for people goes through Shown, which makes control bytes visible, while
 * file contents are written as raw bytes.
 */
#include "cli/Support.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "car/DriveLog.h"
#include "files/Errors.h"
#include "files/SafeWrite.h"
#include "files/SharePath.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"
#include "route/LogCheck.h"
#include "route/RouteWords.h"

namespace cli {

using nlohmann::json;

namespace {

// The window's error box ends a message with a full stop when its last character sorts after ".".
std::string AsShown(std::string message)
{
    // The cast matters for Czech text: the last byte of a multibyte letter is 0x80 or more, which
    // a signed char would make negative and so sort before the stop. A message ending in "a" gains
    // a stop; one ending in ")" (0x29, below 0x2E) does not.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

std::string Hex(unsigned char byte)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    return escaped;
}

// The length of the UTF-8 sequence at `at`, 0 when it is not one (overlong forms and surrogates
// included).
std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    // Needs `at` inside the text. An ASCII lead also yields 0, so Shown deals with bytes below
    // 0x80 before it asks here.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The lead byte narrows the range of the second byte alone: after E0 it starts at A0 and
        // after F0 at 90, which shuts out overlong forms; after ED it ends at 9F, which shuts out
        // surrogates; after F4 it ends at 8F, which stops at U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // The size test must come before byte(1), which would otherwise read past the end of a text
    // cut off in the middle of a sequence.
    if (length == 0 || at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

std::string ShapeProblem(const map::TextLines& lines)
{
    if (lines.Count() > map::MaxMapRows)
        return "má " + route::Plural(static_cast<long long>(lines.Count()), "řádek", "řádky", "řádků") +
               ", mapa jich smí mít nejvýš " + std::to_string(map::MaxMapRows) + ".";
    for (std::size_t i = 1; i < lines.Count(); ++i)
        if (lines.LineLength(i) != lines.LineLength(0))
            return "řádek " + std::to_string(i + 1) + " má " +
                   route::Plural(static_cast<long long>(lines.LineLength(i)), "znak", "znaky", "znaků") +
                   ", první řádek " + std::to_string(lines.LineLength(0)) + ".";
    return "neprošel kontrolou tvaru.";
}

// Standard input as a byte source, read once front to back.
class StandardInput : public files::ByteSource {
public:
    std::size_t Read(char* buffer, std::size_t size) override
    {
        // A read interrupted by a signal is tried again. A short read is passed on as it is, and 0
        // means the end of the input.
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw files::OpenError("-");
        }
    }
};

// An inode number is unique only within its device, so both must match. Two names joined by a hard
// link compare equal.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write may take fewer bytes than offered, and the loop goes on with the rest. A result
        // of 0 counts as failure, since trying again could loop without end.
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool FlushStandardOutput()
{
    // Both layers are checked because buffered output can fail as late as the flush, for example
    // on a full disk. The error states stay set, so a failure during an earlier print is noticed
    // here too.
    std::cout.flush();
    return std::cout.good() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// The base name without its last extension: "maps/a.txt" gives "a" and "a.tar.gz" gives "a.tar". A
// name whose only dot comes first, such as ".map", is kept whole, as cutting there would leave
// nothing.
std::string FileStem(const std::string& input)
{
    if (input == "-")
        return "stdin";
    const auto slash = input.find_last_of("/\\");
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// The closing line of a batch. With the words of plan, two Success and one No give "Celkem 3 mapy:
// trasa 2, bez trasy 1." Kinds that did not occur are left out, and so are those for which the
// command has no word.
std::string CountText(const std::vector<int>& exits, const CountWords& words)
{
    std::string text =
        "Celkem " + route::Plural(static_cast<long long>(exits.size()), words.one, words.twoToFour, words.many);
    const std::pair<int, const char*> kinds[] = {
        {Success, words.success}, {No, words.no}, {OverBudget, words.overBudget}, {Failure, "chyba"}};
    const char* separator = ": ";
    for (const auto& [code, word] : kinds) {
        const auto count = std::count(exits.begin(), exits.end(), code);
        if (count == 0 || word == nullptr)
            continue;
        text += separator + std::string(word) + " " + std::to_string(count);
        separator = ", ";
    }
    return text + ".";
}

void Print(std::ostream& stream, const std::string& text)
{
    if (!text.empty())
        stream << Shown(text);
}

} // namespace

// Orders exit codes by an explicit rank rather than by their numeric values: Success, No,
// OverBudget, then everything else, Failure included. RunInputs folds the codes of a batch with
// it.
int Worse(int a, int b)
{
    const auto rank = [](int code) {
        switch (code) {
        case Success:
            return 0;
        case No:
            return 1;
        case OverBudget:
            return 2;
        default:
            return 3;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

// The empty first argument means there is no counterpart in the window, so ProblemReport sets
// window_message to null.
Problem ArgumentProblem(const std::string& czech)
{
    return Problem("", czech + " (nápověda: trasobot-cli --help)");
}

// Makes text fit for a terminal: an escape character inside a file name is printed as \x1B instead
// of acting on the screen. Newlines pass, because reports span several lines; tabs and the other
// control bytes do not.
std::string Shown(std::string_view text)
{
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 && byte != '\n')
                shown += Hex(byte);
            else if (byte == 0x7F)
                shown += Hex(byte);
            else
                shown += static_cast<char>(byte);
            ++at;
            continue;
        }
        const std::size_t length = Utf8Length(text, at);
        // C2 80 to C2 9F encode the control characters U+0080 to U+009F. Only the lead byte is
        // escaped in this round; the byte after it is no valid lead, so the next round escapes it
        // too, and C2 9B comes out as \xC2\x9B.
        const bool c1Control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (length == 0 || c1Control) {
            shown += Hex(byte);
            ++at;
            continue;
        }
        shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

json Point(map::MapPoint p)
{
    return {{"x", p.x}, {"y", p.y}};
}

std::string PointText(long long x, long long y)
{
    return std::to_string(x) + ", " + std::to_string(y);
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

std::string SecondsText(std::chrono::milliseconds time)
{
    char text[32];
    // %g drops trailing zeros, so 300000 ms reads "300 s" and 500 ms reads "0.5 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

std::unique_ptr<files::ByteSource> OpenInput(const std::string& path)
{
    if (path == "-")
        return std::make_unique<StandardInput>();
    return files::OpenForReading(path);
}

ReadTurn::ReadTurn(const std::string& path)
{
    // One mutex for the whole process, held as long as the ReadTurn lives. Reads from shares
    // therefore take turns among the workers, while other paths leave lock_ empty and are read
    // side by side.
    static std::mutex shareReads;
    if (files::IsSharePath(path))
        lock_ = std::unique_lock(shareReads);
}

map::Grid LoadMap(const std::string& path)
{
    map::TextLines lines;
    try {
        // Declared before the source, so it is destroyed after it: the file is opened, read and
        // released within the turn. Building the grid happens after the block and does not hold up
        // other readers.
        const ReadTurn turn(path);
        const auto source = OpenInput(path);
        lines = map::ReadLines(*source);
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

// Whether `name` is the file open as descriptor `fd` of this process, however it is named.
static bool IsOpenAs(const std::string& name, int fd)
{
    // stat follows symbolic links, so a name such as /dev/stdout is compared by the file behind
    // it. A name that does not exist yet matches nothing.
    struct stat target {};
    struct stat open {};
    return ::stat(name.c_str(), &target) == 0 && ::fstat(fd, &open) == 0 && SameFile(target, open);
}

bool Target::IsStandardOutput() const
{
    return name_ == "-" || IsOpenAs(name_, STDOUT_FILENO);
}

// The order of the cases matters: the process's own streams come first, then things that are not
// regular files, and replacement last. Replacing a file that standard output is redirected to
// would detach the stream from its name.
void Target::Write(std::string_view bytes, const char* what) const
{
    const std::string failed = std::string(what) + " nelze zapsat do " + name_ + ".";
    if (IsStandardOutput()) {
        // Goes through std::cout rather than the descriptor, so the bytes keep their place among
        // text already buffered there.
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!FlushStandardOutput())
            throw Problem(files::WriteError().what(), failed);
        return;
    }
    if (IsOpenAs(name_, STDERR_FILENO)) {
        // /dev/stderr into a file: written after what is there, as the shell's redirection meant.
        std::cerr.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cerr.flush();
        if (!std::cerr.good() || std::fflush(stderr) != 0)
            throw Problem(files::WriteError().what(), failed);
        return;
    }
    struct stat info {};
    if (::stat(name_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        // A device, a FIFO, a socket or a terminal: there is no file to replace, and a replace would put a
        // regular file in its place.
        const int fd = ::open(name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            throw Problem(files::CreateError(name_).what(), failed);
        const bool written = WriteAll(fd, bytes);
        // Closes even after a failed write, so the descriptor is not leaked. The result of close
        // counts as well, since some file systems report a write error only then.
        const bool closed = ::close(fd) == 0;
        if (!written || !closed)
            throw Problem(files::WriteError().what(), failed);
        return;
    }
    try {
        files::ReplaceFile(name_, bytes);
    } catch (const std::runtime_error& error) {
        throw Problem(error.what(),
                      std::string(what) + " nelze uložit do " + name_ + "; předchozí soubor zůstal, jak byl.");
    }
}

// Must run before the output is written, as PlanOne does ahead of loading the map. Comparing files
// instead of names also catches "./a.txt" against "a.txt" and links. An output that does not exist
// yet cannot be the input.
void Target::RefuseIfSameFile(const std::string& input) const
{
    if (name_.empty() || name_ == "-" || input == "-")
        return;
    struct stat target {};
    struct stat source {};
    if (::stat(name_.c_str(), &target) == 0 && ::stat(input.c_str(), &source) == 0 && SameFile(target, source))
        throw Problem(files::CreateError(name_).what(),
                      name_ + " je vstupní soubor " + input + "; zápis by ho přepsal, proto nic nezapisuji.");
}

map::TextLines RouteLog(const std::vector<route::Acceleration>& route)
{
    map::TextLines log;
    for (const route::Acceleration a : route)
        log.Add(car::DriveLogLine(a.x, a.y));
    return log;
}

json RouteJson(const map::TextLines& log)
{
    json lines = json::array();
    log.ForEachLine([&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

// Yields one acceleration per line, in order. Nothing else from the parsed line is looked at, so a
// malformed line is not reported here.
std::vector<route::Acceleration> Accelerations(const map::TextLines& log)
{
    std::vector<route::Acceleration> accelerations;
    log.ForEachLine(
        [&accelerations](std::string_view line) { accelerations.push_back(route::ParseLogLine(line).acceleration); });
    return accelerations;
}

void AddCommonOptions(CLI::App& command, CommonOptions& options)
{
    command.add_flag("--json", options.json, "Výsledek jako objekt JSON, jeden na řádek pro každý vstup");
    command.add_flag("-q,--quiet", options.quiet, "Nevypíše nic než chyby");
    AddValueOption(command, "-j,--jobs", options.jobs, "N",
                   "Kolik vstupů zpracovat najednou (jinak tolik, kolik má počítač jader)");
}

// CLI11 keeps a reference to `value` and fills it during parsing, so the string must outlive the
// App's parse. Values stay text here, and the Parse functions below turn them into numbers with
// their own messages.
void AddValueOption(CLI::App& command, const char* name, std::string& value, const char* type, const char* help)
{
    command.add_option(name, value, help)->type_name(type);
}

// from_chars takes no leading blanks or plus sign and reports overflow as an error. Comparing
// `stop` with the end refuses trailing characters, so "12x" fails although 12 was read. Both
// bounds are inclusive.
long long ParseCount(const char* option, const std::string& text, long long least, long long most)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < least || value > most)
        throw ArgumentProblem(std::string(option) + " musí být celé číslo od " + std::to_string(least) + " do " +
                              std::to_string(most) + ", ne „" + text + "“");
    return value;
}

std::size_t ParseSize(const char* option, const std::string& text)
{
    const auto refuse = [&] {
        return ArgumentProblem(std::string(option) + " musí být velikost paměti, např. 512M nebo 8G, ne „" + text +
                               "“");
    };
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The value is unsigned, so a minus sign is refused here, and so is "0.5G", whose number is
    // read as 0. "1.5G" gets past this test and fails below, as ".5G" is no unit.
    if (error != std::errc() || stop == text.data() || value == 0)
        throw refuse();
    std::string unit(stop, end);
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::toupper(c); });
    static const std::pair<const char*, int> units[] = {{"", 0},     {"B", 0},   {"K", 10},   {"KB", 10}, {"KIB", 10},
                                                        {"M", 20},   {"MB", 20}, {"MIB", 20}, {"G", 30},  {"GB", 30},
                                                        {"GIB", 30}, {"T", 40},  {"TB", 40},  {"TIB", 40}};
    const auto found =
        std::find_if(std::begin(units), std::end(units), [&unit](const auto& entry) { return unit == entry.first; });
    // The shift is checked backwards, before it is made, so that no high bits are lost. "8G"
    // becomes 8 << 30, or 8589934592; with a 64-bit size_t the largest number accepted before T is
    // 16777215.
    if (found == std::end(units) || value > (SIZE_MAX >> found->second))
        throw refuse();
    return value << found->second;
}

std::chrono::milliseconds ParseSeconds(const char* option, const std::string& text)
{
    constexpr double MostSeconds = 1e7; // four months: past that, a budget is no bound
    char* stop = nullptr;
    errno = 0;
    // Plain decimal only: strtod would also take hexadecimal, exponents, "inf" and leading blanks.
    const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
    const double seconds = plain ? std::strtod(text.c_str(), &stop) : -1.0;
    // The characters alone do not make a number: "1.2.3" passes the first test, but strtod stops
    // at the second dot, and "." converts nothing. When `plain` is false, `stop` is still null, so
    // that test has to come first.
    if (!plain || errno != 0 || stop != text.c_str() + text.size() || !(seconds > 0.0) || seconds > MostSeconds)
        throw ArgumentProblem(std::string(option) + " musí být počet sekund větší než 0, např. 300 nebo 0.5, ne „" +
                              text + "“");
    // Rounds up, so that a tiny budget does not become zero: 0.0001 s gives 1 ms and 0.0015 s
    // gives 2 ms.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(std::ceil(seconds * 1000.0))));
}

unsigned JobCount(const CommonOptions& options)
{
    constexpr long long MostJobs = 1024;
    if (options.jobs.empty())
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(ParseCount("--jobs", options.jobs, 1, MostJobs));
}

// Returns one target per input, in the same order, so callers can index both alike. An empty
// target means that nothing is to be written, which is the result when the option is absent and
// `single` is null.
std::vector<Target> TargetsFor(const char* option, const std::string& out, const std::vector<std::string>& inputs,
                               const char* single, const char* suffix)
{
    if (inputs.size() == 1)
        return {Target(out.empty() && single != nullptr ? std::string(single) : out)};
    if (out.empty() && single == nullptr)
        return std::vector<Target>(inputs.size());
    if (!out.empty() && !std::filesystem::is_directory(out))
        throw ArgumentProblem(std::string(option) + " musí být složka, je-li vstupů více, ne „" + out + "“");
    std::vector<Target> targets;
    std::set<std::string> names;
    for (const std::string& input : inputs) {
        // With --out trasy, plan turns "maps/a.txt" into "trasy/a-vystup.txt"; without the option
        // the file lands in the current directory.
        std::string name = (out.empty() ? "" : out + (out.back() == '/' ? "" : "/")) + FileStem(input) + suffix;
        // "x/a.txt" and "y/a.txt" share a stem and would overwrite each other's result. Refusing
        // here stops the command before any input has been processed.
        if (!names.insert(name).second)
            throw ArgumentProblem("dva vstupy by zapsaly týž soubor " + name + "; dejte jim různá jména");
        targets.emplace_back(std::move(name));
    }
    return targets;
}

// The stream cannot be rewound, so a second reader would find only what the first one left.
void RefuseStandardInputTwice(const std::vector<std::string>& inputs)
{
    if (std::count(inputs.begin(), inputs.end(), "-") > 1)
        throw ArgumentProblem("standardní vstup (-) lze přečíst jen jednou");
}

// Takes the command's blank object and sets four keys. The others keep their null, so a failed
// input has the same keys in JSON as a successful one.
Report ProblemReport(const Problem& problem, json object)
{
    const std::string window = AsShown(problem.what());
    Report report;
    report.exit = Failure;
    object["outcome"] = "error";
    object["exit"] = static_cast<int>(Failure);
    object["message"] = problem.detail;
    object["window_message"] = window.empty() ? json(nullptr) : json(window);
    report.object = std::move(object);
    report.diagnostics = "trasobot-cli: " + (window.empty() ? "" : window + "\n") + problem.detail + "\n";
    return report;
}

// For a problem that ends the whole command outside RunInputs, such as a bad option value. It
// prints at once, since no batch printer will do it.
int ReportAlone(const Problem& problem, bool asJson, const json& object)
{
    const Report report = ProblemReport(problem, object);
    Print(std::cerr, report.diagnostics);
    if (asJson)
        std::cout << report.object.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    FlushStandardOutput();
    return Failure;
}

namespace {

// The reports of a batch, filled by the workers in any order and taken by the printer in input order.
class Reports {
public:
    explicit Reports(std::size_t count) : reports_(count) {}
    void Put(std::size_t index, Report report)
    {
        {
            const std::lock_guard lock(mutex_);
            reports_[index] = std::move(report);
        }
        // Notified after the lock is released, so the woken printer does not run straight into a
        // mutex that is still held.
        ready_.notify_all();
    }
    // Waits until the slot is filled, then empties it, so a printed report does not stay in
    // memory. Each index may be taken once; a second call would wait for a report that nobody puts
    // there.
    Report Take(std::size_t index)
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return reports_[index].has_value(); });
        Report report = std::move(*reports_[index]);
        reports_[index].reset();
        return report;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<Report>> reports_;
};

// An exception leaving a worker thread would end the process, and an empty slot would keep the
// printer waiting. Both kinds caught here become a failed report for this input, and the rest of
// the batch goes on.
Report RunOne(const std::function<Report(std::size_t)>& run, std::size_t index, const BlankObject& blank)
{
    try {
        return run(index);
    } catch (const Problem& problem) {
        return ProblemReport(problem, blank());
    } catch (const std::exception& error) {
        return ProblemReport(Problem("", std::string("Vnitřní chyba: ") + error.what()), blank());
    }
}

void PrintReport(const Report& report, const CommonOptions& options, bool batch, const std::string& label)
{
    Print(std::cerr, report.diagnostics);
    const bool isError = report.exit == Failure;
    // Quiet silences answers but not failures: diagnostics are already out, and with --json a
    // failed input still gets its object.
    if (options.quiet && !isError)
        return;
    if (options.json) {
        std::cout << report.object.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
        return;
    }
    if (isError)
        return; // said on standard error already
    // In a batch each input gets one line on standard output, whatever textToStandardError says;
    // that flag applies to a single input.
    if (batch)
        Print(std::cout, label + ": " + report.line + "\n");
    else
        Print(report.textToStandardError ? std::cerr : std::cout, report.text);
}

} // namespace

int RunInputs(const CommonOptions& options, const std::vector<std::string>& labels,
              const std::function<Report(std::size_t index)>& run, const BlankObject& blank, const CountWords& words)
{
    const std::size_t count = labels.size();
    // No more jobs than inputs. A bad --jobs value throws here, before any thread has been
    // started.
    const unsigned jobs = static_cast<unsigned>(std::min<std::size_t>(JobCount(options), count));
    Reports reports(count);
    std::atomic<std::size_t> next{0};
    // One job runs on this thread between prints; more run on workers while this thread prints.
    std::vector<std::thread> workers;
    for (unsigned worker = 0; jobs > 1 && worker < jobs; ++worker)
        workers.emplace_back([&] {
            // The atomic increment gives each index to exactly one worker. A worker leaves the
            // loop when it draws a number past the last input.
            for (std::size_t index = next++; index < count; index = next++)
                reports.Put(index, RunOne(run, index, blank));
        });
    std::vector<int> exits;
    int worst = Success;
    for (std::size_t printed = 0; printed < count; ++printed) {
        if (jobs <= 1) {
            // With one job `next` moves in step with `printed`, so the Take below finds its report
            // ready and does not wait.
            const std::size_t index = next++;
            reports.Put(index, RunOne(run, index, blank));
        }
        // With workers this may block. If input 2 finishes before input 1, its report stays in its
        // slot until the first has been printed.
        const Report report = reports.Take(printed);
        PrintReport(report, options, count > 1, labels[printed]);
        exits.push_back(report.exit);
        worst = Worse(worst, report.exit);
    }
    // The workers hold references to locals of this function and must end before it returns;
    // destroying a thread that was not joined would also terminate the program.
    for (std::thread& worker : workers)
        worker.join();
    if (count > 1 && !options.json && !options.quiet)
        Print(std::cout, CountText(exits, words) + "\n");
    // Lost output outranks every other result, so even a batch of successes ends in Failure.
    if (!FlushStandardOutput()) {
        std::cerr << "trasobot-cli: Zápis na standardní výstup selhal; výsledek není celý.\n";
        return Failure;
    }
    return worst;
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(bool wanted) : enabled_(wanted && StandardErrorIsTerminal()), begun_(Clock::now()) {}

ProgressLine::~ProgressLine()
{
    // Returns to the start of the line and erases it, so the report printed next does not follow
    // leftovers. If nothing was shown, the terminal is left alone.
    if (shown_)
        std::fputs("\r\033[K", stderr);
}

void ProgressLine::Show(unsigned long long settled, int bound, int bestLines, std::size_t memoryBytes)
{
    const auto now = Clock::now();
    // Nothing appears in the first second, so short searches stay silent; after that the line is
    // redrawn at most five times a second, however often the planner calls.
    if (!enabled_ || now - begun_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
        return;
    last_ = now;
    shown_ = true;
    const std::string best =
        bestLines > 0 ? "nejlepší zatím " + route::Plural(bestLines, "řádek", "řádky", "řádků") : "zatím žádná trasa";
    // The erase at the end of the text clears what remains of a longer line drawn before. There is
    // no newline, so each update overwrites the last.
    std::fprintf(stderr, "\rHledám trasu: nejméně %s, %s; %s, %.0f MiB paměti\033[K",
                 route::Plural(bound, "řádek", "řádky", "řádků").c_str(), best.c_str(),
                 route::Plural(static_cast<long long>(settled), "stav", "stavy", "stavů").c_str(),
                 static_cast<double>(memoryBytes) / (1024.0 * 1024.0));
    std::fflush(stderr);
}

} // namespace cli
