#pragma once
// Runs the built trasobot-cli as a user runs it, and keeps what it said.
#include <filesystem>
#include <string>
#include <vector>

namespace cli_testing {

struct Run {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs trasobot-cli with `arguments` in `folder`, standard input empty, waiting for it to end.
Run RunCli(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

} // namespace cli_testing
