#pragma once
// The commands of trasobot-cli register themselves here, each from its own file, so that the dispatch in
// main never names one.
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace CLI {
class App;
}

namespace cli {

// Runs the parsed command once and returns its exit code.
using Runner = std::function<int()>;

struct CommandDefinition {
    int order;           // place in the help's list, smallest first
    const char* name;    // as typed: "drive"
    const char* summary; // one line of help
    // Declares the command's arguments on `command` and returns what runs it once they are parsed.
    std::function<Runner(CLI::App& command)> define;
    // The command's JSON object with every key it has, null, for an error before it could run.
    std::function<nlohmann::json()> blank;
};

// Called from a namespace-scope initialiser in each command's file; returns true to have a value to keep.
bool RegisterCommand(CommandDefinition definition);

// Every registered command, in their order.
std::vector<CommandDefinition> RegisteredCommands();

} // namespace cli
