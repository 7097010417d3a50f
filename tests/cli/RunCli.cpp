/*
 * Starts a program in a child process with its standard streams redirected to files in a temporary
 * folder, then returns its exit code, output and peak memory as a Run. RunCli, RunShell and the
 * schema check all go through RunProgram. JSON that tests read gathers in one mutex-guarded list,
 * which SchemaProblems empties into a file for a Python validator, so it has to be called after
 * the calls that fill the list.
 */
#include "RunCli.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>

#include "TestSupport.h"

namespace cli_testing {
namespace {

std::mutex recordedMutex;
std::vector<std::string> recorded;

// Files rather than pipes carry the streams, so the child cannot block on a full pipe while the
// parent waits for it to end. `argv` is taken by value because execv wants writable pointers,
// which stay good as long as the vector is left alone.
Run RunProgram(std::vector<std::string> argv, const std::filesystem::path& folder, const std::string& input)
{
    const testing_support::TemporaryFolder capture;
    const std::string inPath = capture.Write("in", input).string();
    const std::string outPath = (capture.Path() / "out").string();
    const std::string errPath = (capture.Path() / "err").string();
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed setup step or exec ends in 127, which shells use for a command not found. _exit
        // keeps the child from flushing stdio buffers copied from the parent.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(folder.c_str()) != 0 || ::setenv("CLI", TRASOBOT_CLI, 1) != 0)
            ::_exit(127);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {}
    Run run;
    // A child killed by a signal has no exit status, so it is reported as shells do: signal 9
    // gives 128 + 9 = 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = testing_support::ReadWholeFile(outPath);
    run.err = testing_support::ReadWholeFile(errPath);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

} // namespace

Run RunCli(const std::vector<std::string>& arguments, const std::filesystem::path& folder, const std::string& input)
{
    std::vector<std::string> argv{TRASOBOT_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, folder, input);
}

Run RunShell(const std::string& script, const std::filesystem::path& folder)
{
    return RunProgram({"/bin/sh", "-c", script}, folder, "");
}

void KeepForSchema(const std::string& jsonText)
{
    const std::lock_guard lock(recordedMutex);
    // Parsing and dumping again puts the object on one line, as the validator's file needs, and
    // throws on text that is not JSON.
    recorded.push_back(nlohmann::json::parse(jsonText).dump());
}

std::vector<nlohmann::json> JsonLines(const Run& run)
{
    std::vector<nlohmann::json> objects;
    std::size_t begin = 0;
    while (begin < run.out.size()) {
        const std::size_t end = run.out.find('\n', begin);
        // Without a final newline `end` is npos, and substr cuts the oversized length to what is
        // left. With one, `begin` reaches the size and no empty last line is parsed.
        const std::string line = run.out.substr(begin, end - begin);
        objects.push_back(nlohmann::json::parse(line));
        {
            const std::lock_guard lock(recordedMutex);
            recorded.push_back(line);
        }
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return objects;
}

nlohmann::json JsonOf(const Run& run)
{
    const auto objects = JsonLines(run);
    if (objects.size() != 1)
        throw std::runtime_error("expected one JSON object, got " + std::to_string(objects.size()) + ": " + run.out);
    return objects.front();
}

std::string SchemaProblems()
{
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(recordedMutex);
        // The swap empties the list under the lock, so the slow validator runs without holding it.
        lines.swap(recorded);
    }
    if (lines.empty())
        return "";
    const testing_support::TemporaryFolder folder;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    const auto file = folder.Write("objects.jsonl", text);
    const Run run =
        RunProgram({"/usr/bin/python3", TRASOBOT_CLI_TESTS "/ValidateJson.py", TRASOBOT_CLI_SCHEMA, file.string()},
                   folder.Path(), "");
    if (run.exitCode == 0)
        return "";
    // A validator that fails silently still yields text, since "" would read as no problems.
    return run.out + run.err +
           (run.out.empty() && run.err.empty() ? "validator exit " + std::to_string(run.exitCode) : std::string());
}

} // namespace cli_testing
