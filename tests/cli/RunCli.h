#pragma once
// Runs the built trasobot-cli as a user runs it, and keeps what it said; checks its JSON against the
// schema that documents it.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cli_testing {

struct Run {
    int exitCode = -1;
    std::string out;
    std::string err;
    long peakKiB = 0; // the process's peak resident memory
};

// Runs trasobot-cli with `arguments` in `folder`, standard input `input`, waiting for it to end.
Run RunCli(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
           const std::string& input = "");

// Runs `script` with sh in `folder`, "$CLI" naming trasobot-cli, standard input empty.
Run RunShell(const std::string& script, const std::filesystem::path& folder);

// The objects of a --json run, one per line; each is kept for SchemaProblems.
std::vector<nlohmann::json> JsonLines(const Run& run);
// One object alone.
nlohmann::json JsonOf(const Run& run);

// Keeps one object's JSON text, read some other way, for SchemaProblems.
void KeepForSchema(const std::string& jsonText);

// What the schema finds wrong with every object JsonLines kept since the last call ("" for nothing),
// then forgets them.
std::string SchemaProblems();

} // namespace cli_testing
