// trasobot-cli: drives a map as the window does, checks drive logs, plans the route with the fewest lines.
// The commands register themselves (cli/Command.h); this file only parses, in Czech, and dispatches.
#include <CLI/CLI.hpp>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/Support.h"

namespace {

// The parser's own headings and words in Czech, so that the help speaks one language.
std::shared_ptr<CLI::Formatter> CzechFormatter()
{
    auto formatter = std::make_shared<CLI::Formatter>();
    formatter->label("Usage", "Použití");
    formatter->label("OPTIONS", "VOLBY");
    formatter->label("SUBCOMMAND", "PŘÍKAZ");
    formatter->label("SUBCOMMANDS", "PŘÍKAZY");
    formatter->label("Positionals", "Argumenty");
    formatter->label("Options", "Volby");
    formatter->label("Subcommands", "Příkazy");
    formatter->label("REQUIRED", "(povinný)");
    formatter->label("Needs", "Vyžaduje");
    formatter->label("Excludes", "Vylučuje");
    formatter->label("TEXT", "TEXT");
    formatter->column_width(34);
    return formatter;
}

// The text of a parse error up to `separator`, or after it: CLI11 names the argument there.
std::string Before(const std::string& text, const char* separator)
{
    const auto at = text.find(separator);
    return at == std::string::npos ? std::string() : text.substr(0, at);
}

std::string After(const std::string& text, const char* separator)
{
    const auto at = text.find(separator);
    return at == std::string::npos ? std::string() : text.substr(at + std::strlen(separator));
}

std::string Quoted(const std::string& text)
{
    return "„" + text + "“";
}

// One Czech message for a parse error, naming what was wrong.
std::string CzechParseError(const CLI::ParseError& error, bool commandGiven, const std::vector<std::string>& arguments)
{
    const std::string text = error.what();
    if (!commandGiven && !arguments.empty() && !arguments[0].empty() && arguments[0][0] != '-')
        return "neznámý příkaz " + Quoted(arguments[0]) + "; příkazy jsou drive, check a plan";
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        std::string extra = After(text, ": ");
        extra = extra.substr(0, extra.find(' '));
        if (!extra.empty() && extra[0] == '-')
            return "neznámá volba " + Quoted(extra);
        return "nadbytečný argument " + Quoted(extra);
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (!commandGiven)
            return "chybí příkaz: drive, check nebo plan";
        const std::string name = Before(text, " is required");
        return name.empty() ? "chybí povinný argument" : "chybí argument " + name;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const std::string name = Before(text, ":");
        return name.empty() ? "volba potřebuje hodnotu" : "volba " + name + " potřebuje hodnotu";
    }
    return "chybné argumenty příkazové řádky";
}

} // namespace

int main(int argc, char** argv)
{
    // Blocks of a quarter of a megabyte and more come from the system and go back to it when freed, so
    // that what a plan holds, which its memory budget counts, is what the process holds. Left to itself
    // the allocator keeps such blocks once it has freed one of their size.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    CLI::App app{"Řídící jednotka trasobotu na příkazové řádce: jízda jako v okně, kontrola jízdních záznamů, "
                 "trasa s nejmenším počtem řádků.",
                 "trasobot-cli"};
    app.formatter(CzechFormatter());
    app.option_defaults()->group("Volby");
    app.set_help_flag("-h,--help", "Vypíše tuto nápovědu a skončí");
    app.set_version_flag("-V,--version", "trasobot-cli " TRASOBOT_VERSION, "Vypíše verzi programu a skončí");
    app.require_subcommand(1);
    app.footer("Nápověda k příkazu: trasobot-cli PŘÍKAZ --help. Návratový kód: 0 cíl, platný záznam, trasa; "
               "1 bez cíle, neplatný záznam, bez trasy; 2 chyba; 3 trasa neprokázána v limitu.\n");

    std::vector<std::pair<CLI::App*, cli::Runner>> commands;
    for (const cli::CommandDefinition& definition : cli::RegisteredCommands()) {
        CLI::App* command = app.add_subcommand(definition.name, definition.summary);
        command->formatter(app.get_formatter());
        command->group("Příkazy");
        command->get_help_ptr()->group("Volby");
        commands.emplace_back(command, definition.define(*command));
    }

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool asJson = std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
    // The command named first, whose JSON object an argument error takes; none: an object with command null.
    const cli::CommandDefinition* named = nullptr;
    const auto definitions = cli::RegisteredCommands();
    for (const cli::CommandDefinition& definition : definitions)
        if (!arguments.empty() && arguments[0] == definition.name)
            named = &definition;

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForVersion& request) {
        return app.exit(request);
    } catch (const CLI::ParseError& error) {
        return cli::ReportAlone(cli::ArgumentProblem(CzechParseError(error, named != nullptr, arguments)), asJson,
                                named ? named->blank() : nlohmann::json{{"command", nullptr}});
    }
    for (const auto& [command, run] : commands)
        if (*command)
            return run();
    return cli::Failure;
}
