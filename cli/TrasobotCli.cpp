// trasobot-cli: drives a map as the window does, checks a drive log, plans the fewest-move route.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/Commands.h"
#include "route/Planner.h"

int main(int argc, char** argv)
{
    CLI::App app{"Řídící jednotka trasobotu na příkazové řádce: jízda jako v okně, kontrola jízdního záznamu, "
                 "nejkratší trasa.",
                 "trasobot-cli"};
    app.set_version_flag("--version", "trasobot-cli " TRASOBOT_VERSION);
    app.require_subcommand(1);

    cli::DriveArgs drive;
    CLI::App* driveCommand =
        app.add_subcommand("drive", "Načíst, Najít trasu a Krok až do cíle, jako v okně; v cíli uloží jízdní záznam.");
    driveCommand->add_option("MAP", drive.map, "Soubor s mapou (místní cesta nebo sdílená složka)")->required();
    driveCommand->add_option("--max-moves", drive.maxClicks, "Nejvýš tolik kliknutí na Krok")
        ->check(CLI::PositiveNumber)
        ->default_val(100000);
    driveCommand->add_option("--out", drive.out, "Kam uložit jízdní záznam (jinak vystup.txt)");
    driveCommand->add_flag("--json", drive.json, "Výsledek jako jeden objekt JSON");

    cli::CheckArgs check;
    CLI::App* checkCommand = app.add_subcommand(
        "check", "Přehraje jízdní záznam od startu podle pravidel jízdy a řekne, zda dojede do cíle.");
    checkCommand->add_option("MAP", check.map, "Soubor s mapou")->required();
    checkCommand->add_option("LOG", check.log, "Jízdní záznam (řádky ax,ay)")->required();
    checkCommand->add_flag("--json", check.json, "Výsledek jako jeden objekt JSON");

    cli::PlanArgs plan;
    plan.memoryBudget = route::DefaultMemoryBudget;
    CLI::App* planCommand =
        app.add_subcommand("plan", "Najde trasu s nejmenším počtem tahů a uloží ji jako jízdní záznam.");
    planCommand->add_option("MAP", plan.map, "Soubor s mapou")->required();
    planCommand->add_option("--out", plan.out, "Kam uložit jízdní záznam (jinak vystup.txt; - pro výstup)");
    planCommand->add_option("--memory", plan.memoryBudget, "Paměťový limit hledání, např. 8G nebo 512M")
        ->transform(CLI::AsSizeValue(false))
        ->default_str("8G");
    planCommand->add_flag("--json", plan.json, "Výsledek jako jeden objekt JSON");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (app.exit(error) == 0)
            return cli::Success; // --help, --version
        std::cerr << "trasobot-cli: Chybné argumenty příkazové řádky; nápověda: trasobot-cli --help\n";
        return cli::Failure;
    }
    if (*driveCommand)
        return cli::Drive(drive);
    if (*checkCommand)
        return cli::Check(check);
    return cli::Plan(plan);
}
