// trasobot-cli as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunCli.h"
#include "TestSupport.h"

namespace {

using cli_testing::RunCli;
using nlohmann::json;
using testing_support::ReadWholeFile;
using testing_support::TemporaryFolder;

const std::string WorkedExample(testing_support::WorkedExampleMap);
const std::string WorkedExampleLog = testing_support::CrLfLines(testing_support::WorkedExampleLog);
// The vehicle stops once, then drives on to the goal.
const std::string StopMap = "XXXXXXXXX\r\nXXXS..XXX\r\nXC...XXXX\r\n";
// Boxed in after two moves.
const std::string DeadEnd = "XXXXX\r\nXS..X\r\nXXXXX\r\n";

class Cli : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        return folder_.Write(name, bytes).string();
    }
    cli_testing::Run Run(const std::vector<std::string>& arguments) const { return RunCli(arguments, folder_.Path()); }
    std::filesystem::path In(const std::string& name) const { return folder_.Path() / name; }

    TemporaryFolder folder_;
};

TEST_F(Cli, DriveWritesTheWindowsLogIntoTheCurrentFolderAtTheGoal)
{
    Write("mapa.txt", WorkedExample);
    const auto run = Run({"drive", "mapa.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Trasobot je v cíli!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Pozice: 12, 3"), std::string::npos) << run.out;
    EXPECT_EQ(ReadWholeFile(In("vystup.txt")), WorkedExampleLog);
    EXPECT_EQ(run.err, "");

    const auto check = Run({"check", "mapa.txt", "vystup.txt"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_NE(check.out.find("na řádku 4"), std::string::npos) << check.out;
}

TEST_F(Cli, DriveWithAStopChecksAsWhatTheWindowDid)
{
    Write("mapa.txt", StopMap);
    const auto run = Run({"drive", "mapa.txt", "--out", "jizda.txt", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json drive = json::parse(run.out);
    EXPECT_EQ(drive["outcome"], "goal");
    EXPECT_EQ(drive["stops"], 1);
    EXPECT_EQ(drive["moves"], 5);
    EXPECT_EQ(drive["log"], "jizda.txt");
    EXPECT_FALSE(std::filesystem::exists(In("vystup.txt")));

    const auto check = Run({"check", "mapa.txt", "jizda.txt", "--json"});
    ASSERT_EQ(check.exitCode, 0) << check.out;
    const json result = json::parse(check.out);
    EXPECT_EQ(result["valid"], true);
    EXPECT_EQ(result["stops"], drive["stops"]);
    EXPECT_EQ(result["moves"], drive["moves"]);
    EXPECT_EQ(result["position"], drive["position"]);
    EXPECT_EQ(result["goal_at_line"], 6);
}

TEST_F(Cli, DriveWithoutTheGoalWritesNoLogAndSaysWhy)
{
    struct Case {
        const char* name;
        std::string map;
        std::vector<std::string> options;
        const char* outcome;
        int clicks;
    };
    const Case cases[] = {
        {"boxed_in", DeadEnd, {}, "boxed_in", 4},
        {"click_limit", WorkedExample, {"--max-moves", "3"}, "click_limit", 3},
        // A space ahead and walls elsewhere: a click would change nothing.
        {"no_change", "XXXX\r\nXS X\r\nXXXX\r\n", {}, "no_change", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("vystup.txt", "old\r\n");
        Write("mapa.txt", c.map);
        std::vector<std::string> arguments{"drive", "mapa.txt", "--json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto run = Run(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const json result = json::parse(run.out);
        EXPECT_EQ(result["outcome"], c.outcome);
        EXPECT_EQ(result["clicks"], c.clicks);
        EXPECT_TRUE(result["log"].is_null());
        EXPECT_EQ(ReadWholeFile(In("vystup.txt")), "old\r\n");
    }
}

TEST_F(Cli, PlanWritesAShortestRouteThatCheckAccepts)
{
    const std::string map = std::string(TRASOBOT_MAPS) + "/racetrack.txt";
    const auto plan = Run({"plan", map, "--json"});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    const json result = json::parse(plan.out);
    EXPECT_EQ(result["outcome"], "route");
    EXPECT_EQ(result["moves"], 17);
    EXPECT_EQ(result["route"].size(), 17u);
    const std::string log = ReadWholeFile(In("vystup.txt"));
    std::string expected;
    for (const auto& line : result["route"])
        expected += line.get<std::string>() + "\r\n";
    EXPECT_EQ(log, expected);

    const auto check = Run({"check", map, "vystup.txt", "--json"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_EQ(json::parse(check.out)["moves"], 17);

    // The same route on standard output, nothing else there.
    const auto toStdout = Run({"plan", map, "--out", "-"});
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_EQ(toStdout.out, expected);
    EXPECT_NE(toStdout.err.find("17 tahů"), std::string::npos) << toStdout.err;
}

// An L-shaped corridor whose shortest route stops once against the map's right edge.
TEST_F(Cli, PlanCountsTheStopsApartFromTheMovesAndCheckAgrees)
{
    std::string map;
    for (int row = 0; row < 13; ++row) {
        std::string line(22, 'X');
        if (row == 1)
            line[20] = 'C';
        else if (row >= 2 && row <= 10)
            line[20] = '.';
        else if (row == 11)
            line = "XS...................X";
        map += line + "\r\n";
    }
    Write("l.txt", map);
    const auto text = Run({"plan", "l.txt", "--out", "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "Nejkratší trasa: 10 tahů (zastavení 1); kratší trasa neexistuje, leda se zastavením o "
                        "vlastní stopu (A).\n");

    const auto plan = Run({"plan", "l.txt", "--json"});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    const json result = json::parse(plan.out);
    EXPECT_EQ(result["moves"], 10);
    EXPECT_EQ(result["stops"], 1);
    EXPECT_EQ(result["lower_bound"], 10);
    ASSERT_EQ(result["route"].size(), 11u);
    std::string lines;
    for (const auto& line : result["route"])
        lines += line.get<std::string>() + "\r\n";
    EXPECT_EQ(text.out, lines);

    const auto check = Run({"check", "l.txt", "vystup.txt", "--json"});
    ASSERT_EQ(check.exitCode, 0) << check.out;
    const json checked = json::parse(check.out);
    EXPECT_EQ(checked["moves"], 10);
    EXPECT_EQ(checked["stops"], 1);
    EXPECT_EQ(checked["goal_at_line"], 11);
}

TEST_F(Cli, PlanSaysNoWhenThereIsNoRouteOrTheBudgetIsTooSmall)
{
    Write("zed.txt", "XXXXX\r\nXSXCX\r\nXXXXX\r\n");
    Write("bez-startu.txt", "XXXXX\r\nX..CX\r\nXXXXX\r\n");
    Write("bez-cile.txt", "XXXXX\r\nXS..X\r\nXXXXX\r\n");
    Write("mapa.txt", WorkedExample);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* outcome;
        std::string message; // "": not looked at
    };
    const Case cases[] = {
        // Only a route that boxes itself in against its own landings could still get through.
        {"walled_off",
         {"plan", "zed.txt", "--json"},
         1,
         "no_route",
         "Žádná trasa nevede ze startu do cíle, leda se zastavením o vlastní stopu (A)."},
        {"no_goal", {"plan", "bez-cile.txt", "--json"}, 1, "no_route", "Žádná trasa nevede ze startu do cíle."},
        {"no_start", {"plan", "bez-startu.txt", "--json"}, 1, "no_start", "Mapa nemá start (S)."},
        {"over_budget", {"plan", "mapa.txt", "--memory", "1K", "--json"}, 3, "over_budget", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const json result = json::parse(run.out);
        EXPECT_EQ(result["outcome"], c.outcome);
        if (!c.message.empty()) {
            EXPECT_EQ(result["message"], c.message);
        }
        EXPECT_FALSE(result.contains("route"));
        EXPECT_FALSE(std::filesystem::exists(In("vystup.txt")));
    }
}

TEST_F(Cli, CheckNamesTheBrokenLine)
{
    Write("mapa.txt", WorkedExample);
    Write("spatne.txt", "1,1\r\n1,-1\r\n1,x\r\n");
    const auto run = Run({"check", "mapa.txt", "spatne.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("Řádek 3 „1,x“"), std::string::npos) << run.out;

    const auto asJson = Run({"check", "mapa.txt", "spatne.txt", "--json"});
    const json result = json::parse(asJson.out);
    EXPECT_EQ(result["fault"], "malformed");
    EXPECT_EQ(result["lines"], 3);
    EXPECT_EQ(result["line_text"], "1,x");
    EXPECT_EQ(result["valid"], false);
}

TEST_F(Cli, ABrokenLineReachesTheTerminalWithoutItsControlCharacters)
{
    Write("mapa.txt", WorkedExample);
    Write("zly.txt", "1,1\r\n\x1b]0;title\x07\x1b[2J\\\r\n");
    const auto run = Run({"check", "mapa.txt", "zly.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_NE(run.out.find("„\\x1B]0;title\\x07\\x1B[2J\\x5C“"), std::string::npos) << run.out;
    // JSON escapes them itself and keeps the bytes.
    const json result = json::parse(Run({"check", "mapa.txt", "zly.txt", "--json"}).out);
    EXPECT_EQ(result["line_text"], "\x1b]0;title\x07\x1b[2J\\");
}

TEST_F(Cli, BadArgumentsAreUsageErrors)
{
    Write("mapa.txt", WorkedExample);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"fly", "mapa.txt"},
        {"drive"},
        {"drive", "mapa.txt", "--max-moves", "0"},
        {"drive", "mapa.txt", "--max-moves", "many"},
        {"drive", "mapa.txt", "--speed", "3"},
        {"drive", "mapa.txt", "druha.txt"},
        {"check", "mapa.txt"},
        {"plan", "mapa.txt", "--memory", "lots"},
        {"plan", "mapa.txt", "--out"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(In("vystup.txt")));
}

TEST_F(Cli, HelpAndVersion)
{
    const auto version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "trasobot-cli " TRASOBOT_VERSION "\n");
    for (const char* command : {"drive", "check", "plan"}) {
        SCOPED_TRACE(command);
        const auto help = Run({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("--json"), std::string::npos);
    }
}

TEST_F(Cli, UnreadableAndRefusedMapsAreErrorsWithTheWindowsTextAndACzechLine)
{
    Write("kratka.txt", "XXXXX\r\nXS.C\r\nXXXXX\r\n");
    Write("dlouha.txt", std::string(256 * 3, '\n'));
    std::filesystem::create_directory(In("slozka"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string firstLine; // the window's error text; empty for a map the window refuses silently
        std::string czech;
    };
    const Case cases[] = {
        {"missing", {"drive", "chybi.txt"}, "Cannot open file chybi.txt.", "Mapu chybi.txt nelze otevřít"},
        {"folder", {"plan", "slozka"}, "Cannot open file slozka.", "Mapu slozka nelze otevřít"},
        {"row_too_short", {"check", "kratka.txt", "kratka.txt"}, "", "řádek 2 má 4 znaky, první řádek 5"},
        {"too_many_rows", {"drive", "dlouha.txt"}, "", "má 768 řádků"},
        {"refused_before_the_log_is_read", {"check", "kratka.txt", "chybi.log"}, "", "není mapa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        if (!c.firstLine.empty()) {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "trasobot-cli: " + c.firstLine) << run.err;
        }
        EXPECT_NE(run.err.find(c.czech), std::string::npos) << run.err;
    }

    Write("mapa.txt", WorkedExample);
    const auto missingLog = Run({"check", "mapa.txt", "chybi.log", "--json"});
    EXPECT_EQ(missingLog.exitCode, 2);
    const json result = json::parse(missingLog.out);
    EXPECT_EQ(result["error"], "Cannot open file chybi.log.");
    EXPECT_EQ(result["exit"], 2);
}

TEST_F(Cli, ALogThatCannotBeSavedIsAnErrorAndKeepsTheOldFile)
{
    Write("mapa.txt", WorkedExample);
    const auto intoMissingFolder = Run({"drive", "mapa.txt", "--out", "neni/vystup.txt"});
    EXPECT_EQ(intoMissingFolder.exitCode, 2);
    EXPECT_NE(intoMissingFolder.err.find("Cannot create file neni/vystup.txt."), std::string::npos)
        << intoMissingFolder.err;

    Write("stary.txt", "old\r\n");
    std::filesystem::permissions(In("stary.txt"), std::filesystem::perms::owner_read);
    const auto overReadOnly = Run({"plan", "mapa.txt", "--out", "stary.txt"});
    EXPECT_EQ(overReadOnly.exitCode, 2);
    EXPECT_NE(overReadOnly.err.find("Cannot create file stary.txt."), std::string::npos) << overReadOnly.err;
    EXPECT_EQ(ReadWholeFile(In("stary.txt")), "old\r\n");
}

} // namespace
