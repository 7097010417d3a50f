#pragma once
// The three commands of trasobot-cli. Each prints its result (text, or one JSON object with `json`) on
// standard output, diagnostics on standard error, and returns the exit code.
#include <cstddef>
#include <string>

namespace cli {

enum ExitCode : int {
    Success = 0,    // goal reached, log valid, route found
    No = 1,         // no goal, log invalid, no route
    Failure = 2,    // bad arguments, a file that cannot be read, a refused map, a log that cannot be saved
    OverBudget = 3, // plan: the search would pass the memory budget
};

struct DriveArgs {
    std::string map;
    std::string out; // empty: "vystup.txt" in the current directory
    long long maxClicks = 100000;
    bool json = false;
};

struct CheckArgs {
    std::string map;
    std::string log;
    bool json = false;
};

struct PlanArgs {
    std::string map;
    std::string out; // empty: "vystup.txt"; "-": standard output
    std::size_t memoryBudget = 0;
    bool json = false;
};

int Drive(const DriveArgs& args);
int Check(const CheckArgs& args);
int Plan(const PlanArgs& args);

} // namespace cli
