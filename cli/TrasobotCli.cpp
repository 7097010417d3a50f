// trasobot-cli: drives a map as the window does, checks a drive log, plans the fewest-move route. The
// commands register themselves (cli/Command.h); this file only parses and dispatches.
#include <CLI/CLI.hpp>

#include <iostream>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/Support.h"

int main(int argc, char** argv)
{
    CLI::App app{"Řídící jednotka trasobotu na příkazové řádce: jízda jako v okně, kontrola jízdního záznamu, "
                 "nejkratší trasa.",
                 "trasobot-cli"};
    app.set_version_flag("--version", "trasobot-cli " TRASOBOT_VERSION);
    app.require_subcommand(1);

    std::vector<std::pair<CLI::App*, cli::Runner>> commands;
    for (const cli::CommandDefinition& definition : cli::RegisteredCommands()) {
        CLI::App* command = app.add_subcommand(definition.name, definition.summary);
        commands.emplace_back(command, definition.define(*command));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (app.exit(error) == 0)
            return cli::Success; // --help, --version
        std::cerr << "trasobot-cli: Chybné argumenty příkazové řádky; nápověda: trasobot-cli --help\n";
        return cli::Failure;
    }
    for (const auto& [command, run] : commands)
        if (*command)
            return run();
    return cli::Failure;
}
