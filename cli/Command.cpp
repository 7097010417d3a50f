#include "cli/Command.h"

#include <algorithm>

namespace cli {
namespace {

// A function-local table: the commands' initialisers run before main in no fixed order, and this one
// exists before the first of them needs it.
std::vector<CommandDefinition>& Table()
{
    static std::vector<CommandDefinition> table;
    return table;
}

} // namespace

bool RegisterCommand(CommandDefinition definition)
{
    Table().push_back(std::move(definition));
    return true;
}

std::vector<CommandDefinition> RegisteredCommands()
{
    std::vector<CommandDefinition> commands = Table();
    std::sort(commands.begin(), commands.end(),
              [](const CommandDefinition& a, const CommandDefinition& b) { return a.order < b.order; });
    return commands;
}

} // namespace cli
