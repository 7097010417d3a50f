// trasobot-cli as a user runs it. Every JSON object a test reads is checked against the schema.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunCli.h"
#include "TestSupport.h"

namespace {

using cli_testing::JsonLines;
using cli_testing::JsonOf;
using cli_testing::RunCli;
using nlohmann::json;
using testing_support::ReadWholeFile;
using testing_support::TemporaryFolder;

// Runs the program as a separate process in a temporary folder and compares its exit code, both
// output streams and the files it leaves. The tests rest on one scale of exits: 0 for a goal, a
// route or a valid log, 1 for a definite no, 2 for an error and 3 for a budget that ran out. Small
// maps written by hand give results that can be counted line by line, and a large generated one
// exhausts the budgets. Often one command's log is fed to the check command, so that drive, plan
// and check have to agree about the same route.
const std::string WorkedExample(testing_support::WorkedExampleMap);
const std::string WorkedExampleLog = testing_support::CrLfLines(testing_support::WorkedExampleLog);
// The vehicle stops once, then drives on to the goal.
const std::string StopMap = "XXXXXXXXX\r\nXXXS..XXX\r\nXC...XXXX\r\n";
// Boxed in after two moves.
const std::string DeadEnd = "XXXXX\r\nXS..X\r\nXXXXX\r\n";
// Two goals on one row: a drive may pass the first and end on the second.
const std::string TwoGoals = "XXXXXXXX\r\nXS.C..CX\r\nXXXXXXXX\r\n";

// A hairpin: along the top, down the shaft, back along the bottom. The fewest lines brake once with a
// stop of the collision predictor at the shaft's foot.
const std::string Hairpin = "XXXXXXX\r\nXS...XX\r\nXXXX.XX\r\nXC...XX\r\nXXXXXXX\r\n";
const std::string LCorridor = testing_support::CrLfLines(testing_support::LCorridorRows());

// Joins the JSON route into the bytes of a log file, each line ended by CR LF as in the saved
// logs, so the two can be compared byte for byte. An empty route gives an empty string.
std::string LogOfRoute(const json& route)
{
    std::string log;
    for (const auto& line : route)
        log += line.get<std::string>() + "\r\n";
    return log;
}

// Each test gets a new fixture object and with it an empty folder, so a vystup.txt found there was
// written by that test. The program runs inside this folder, which is why the tests pass bare file
// names and look for the default output here. TearDown can fail a test whose body passed, when
// some JSON it read does not fit the schema.
class Cli : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(cli_testing::SchemaProblems(), ""); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        return folder_.Write(name, bytes).string();
    }
    // Takes the arguments as a list, so no shell splits or expands them; a test that needs
    // redirection, pipes or a FIFO goes through Shell instead.
    cli_testing::Run Run(const std::vector<std::string>& arguments, const std::string& input = "") const
    {
        return RunCli(arguments, folder_.Path(), input);
    }
    cli_testing::Run Shell(const std::string& script) const { return cli_testing::RunShell(script, folder_.Path()); }
    std::filesystem::path In(const std::string& name) const { return folder_.Path() / name; }

    TemporaryFolder folder_;
};

TEST_F(Cli, DriveWritesTheWindowsLogIntoTheCurrentFolderAtTheGoal)
{
    Write("mapa.txt", WorkedExample);
    const auto run = Run({"drive", "mapa.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The moves 1,1 then 1,-1 then 1,0 then 1,-1 change the velocity, which adds up to (1,1),
    // (2,0), (3,0), (4,-1). Together that is 10 columns and no rows, which ends the drive at 12,
    // 3.
    EXPECT_EQ(run.out, "Trasobot je v cíli!\nJízda: 4 řádky (4 tahy, 0 zastavení)\nPozice: 12, 3\n"
                       "Jízdní záznam: vystup.txt\n");
    EXPECT_EQ(ReadWholeFile(In("vystup.txt")), WorkedExampleLog);
    EXPECT_EQ(run.err, "");

    // Checks the file just written, so this run depends on the drive above having saved
    // vystup.txt.
    const auto check = Run({"check", "mapa.txt", "vystup.txt"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_NE(check.out.find("na řádku 4"), std::string::npos) << check.out;
}

TEST_F(Cli, DriveWithAStopChecksAsWhatTheWindowDid)
{
    Write("mapa.txt", StopMap);
    const auto run = Run({"drive", "mapa.txt", "--out", "jizda.txt", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json drive = JsonOf(run);
    EXPECT_EQ(drive["outcome"], "goal");
    EXPECT_EQ(drive["stops"], 1);
    EXPECT_EQ(drive["moves"], 5);
    // A stop takes a line of the log as a move does: 5 moves and 1 stop make 6 lines.
    EXPECT_EQ(drive["lines"], 6);
    EXPECT_EQ(drive["log"], "jizda.txt");
    EXPECT_EQ(LogOfRoute(drive["route"]), ReadWholeFile(In("jizda.txt")));
    // --out takes the place of the default name; it does not add a second copy.
    EXPECT_FALSE(std::filesystem::exists(In("vystup.txt")));

    const auto check = Run({"check", "mapa.txt", "jizda.txt", "--json"});
    ASSERT_EQ(check.exitCode, 0) << check.out;
    const json result = JsonOf(check);
    EXPECT_EQ(result["outcome"], "valid");
    // The checker gets only the map and the log, so equal counts mean that it tells the stop from
    // the moves by replaying the drive.
    for (const char* key : {"lines", "moves", "stops", "position"})
        EXPECT_EQ(result[key], drive[key]) << key;
    EXPECT_EQ(result["goal_at_line"], 6);
}

// A drive that ends short of the goal is a result, not an error: exit 1, a full JSON object, and
// null for the log and the route. The number of lines driven is still reported, from 0 when the
// first click would change nothing to the 3 that --max-moves allowed.
TEST_F(Cli, DriveWithoutTheGoalWritesNoLogAndSaysWhy)
{
    struct Case {
        const char* name;
        std::string map;
        std::vector<std::string> options;
        const char* outcome;
        int lines;
    };
    const Case cases[] = {
        {"boxed_in", DeadEnd, {}, "boxed_in", 4},
        {"click_limit", WorkedExample, {"--max-moves", "3"}, "click_limit", 3},
        // A space ahead and walls elsewhere: a click would change nothing.
        {"no_change", "XXXX\r\nXS X\r\nXXXX\r\n", {}, "no_change", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file under the default name is put there first, so the test notices a log that was
        // written, emptied or removed, which a mere check that no file exists could not tell apart
        // from one kept as it was.
        Write("vystup.txt", "old\r\n");
        Write("mapa.txt", c.map);
        std::vector<std::string> arguments{"drive", "mapa.txt", "--json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto run = Run(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const json result = JsonOf(run);
        EXPECT_EQ(result["outcome"], c.outcome);
        EXPECT_EQ(result["exit"], 1);
        EXPECT_EQ(result["lines"], c.lines);
        EXPECT_TRUE(result["log"].is_null());
        EXPECT_TRUE(result["route"].is_null());
        EXPECT_EQ(ReadWholeFile(In("vystup.txt")), "old\r\n");
    }
}

// Ties together the three places where a plan shows: the JSON object, the saved log and standard
// output. The saved log must also pass the checker with the same counts, so a planner with its own
// idea of the rules would fail here.
TEST_F(Cli, PlanWritesAShortestRouteThatCheckAccepts)
{
    const std::string map = std::string(TRASOBOT_MAPS) + "/racetrack.txt";
    const auto plan = Run({"plan", map, "--json"});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    const json result = JsonOf(plan);
    EXPECT_EQ(result["outcome"], "route");
    EXPECT_EQ(result["lines"], result["route"].size());
    EXPECT_EQ(result["lines"].get<int>(), result["moves"].get<int>() + result["stops"].get<int>());
    // A lower bound equal to the length is what proves the route shortest: no route has fewer
    // lines than the bound, and this one has exactly that many.
    EXPECT_EQ(result["lower_bound"], result["lines"]);
    EXPECT_EQ(result["log"], "vystup.txt");
    const std::string expected = LogOfRoute(result["route"]);
    // With --json the route is still saved under the default name; only an explicit output moves
    // it elsewhere.
    EXPECT_EQ(ReadWholeFile(In("vystup.txt")), expected);

    const auto check = Run({"check", map, "vystup.txt", "--json"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    const json checked = JsonOf(check);
    for (const char* key : {"lines", "moves", "stops"})
        EXPECT_EQ(checked[key], result[key]) << key;

    // The same route on standard output, nothing else there; the summary on standard error.
    const auto toStdout = Run({"plan", map, "-o", "-"});
    EXPECT_EQ(toStdout.exitCode, 0);
    // The search has to give the same route on each run, not just one of the same length, since
    // the bytes are compared with those of the run before.
    EXPECT_EQ(toStdout.out, expected);
    EXPECT_NE(toStdout.err.find("kratší trasa neexistuje."), std::string::npos) << toStdout.err;
}

TEST_F(Cli, PlanCountsLinesMovesAndStopsAndCheckAgrees)
{
    Write("vlasenka.txt", Hairpin);
    // With the route on standard output the Czech summary moves to standard error, so the output
    // can be piped on as a plain log. This run leaves no file; the vystup.txt checked further down
    // comes from the JSON run.
    const auto text = Run({"plan", "vlasenka.txt", "--out", "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "Nejkratší trasa: 5 řádků (4 tahy, 1 zastavení); kratší trasa neexistuje.\n");

    const auto plan = Run({"plan", "vlasenka.txt", "--json"});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    const json result = JsonOf(plan);
    EXPECT_EQ(result["lines"], 5);
    EXPECT_EQ(result["moves"], 4);
    EXPECT_EQ(result["stops"], 1);
    EXPECT_EQ(result["lower_bound"], 5);
    EXPECT_EQ(LogOfRoute(result["route"]), text.out);

    const auto check = Run({"check", "vlasenka.txt", "vystup.txt", "--json"});
    ASSERT_EQ(check.exitCode, 0) << check.out;
    const json checked = JsonOf(check);
    for (const char* key : {"lines", "moves", "stops"})
        EXPECT_EQ(checked[key], result[key]) << key;
    EXPECT_EQ(checked["goal_at_line"], 5);
    const auto checkText = Run({"check", "vlasenka.txt", "vystup.txt"});
    EXPECT_NE(checkText.out.find("Jízda: 5 řádků (4 tahy, 1 zastavení)"), std::string::npos) << checkText.out;
}

// Tells a proven no from an unfinished search. Where no route or no start exists the answer is
// final and the exit is 1; with 1K of memory the search cannot decide, so the exit is 3 although
// the same map has a route. A map without a start is still a readable map, hence 1 and not the 2
// of an error.
TEST_F(Cli, PlanSaysNoWhenThereIsNoRouteOrTheBudgetIsTooSmall)
{
    Write("zed.txt", "XXXXX\r\nXSXCX\r\nXXXXX\r\n");
    Write("bez-startu.txt", "XXXXX\r\nX..CX\r\nXXXXX\r\n");
    Write("bez-cile.txt", "XXXXX\r\nXS..X\r\nXXXXX\r\n");
    // The start's one way out leads into a room, and the goal beyond the start is reached only by landing
    // on that way out a second time: no route under the rules, though one that may land twice exists.
    Write("past.txt", testing_support::CrLfLines(testing_support::TrapRows(6, 1)));
    Write("mapa.txt", WorkedExample);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* outcome;
        std::string message; // "": not looked at
    };
    const Case cases[] = {
        {"walled_off", {"plan", "zed.txt", "--json"}, 1, "no_route", "Žádná trasa nevede ze startu do cíle."},
        {"no_goal", {"plan", "bez-cile.txt", "--json"}, 1, "no_route", "Žádná trasa nevede ze startu do cíle."},
        {"forced_into_a_room", {"plan", "past.txt", "--json"}, 1, "no_route", "Žádná trasa nevede ze startu do cíle."},
        {"no_start", {"plan", "bez-startu.txt", "--json"}, 1, "no_start", "Mapa nemá start (S)."},
        {"over_budget", {"plan", "mapa.txt", "--memory", "1K", "--json"}, 3, "over_budget", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const json result = JsonOf(run);
        EXPECT_EQ(result["outcome"], c.outcome);
        EXPECT_EQ(result["exit"], c.exitCode);
        if (!c.message.empty()) {
            EXPECT_EQ(result["message"], c.message);
        }
        EXPECT_TRUE(result["route"].is_null());
        // The folder is shared by the cases and none of them may leave a log, so the file is
        // absent after each one.
        EXPECT_FALSE(std::filesystem::exists(In("vystup.txt")));
    }
}

// The first two lines are those of the valid worked example, so the fault can only be the third,
// whose second number is a letter.
TEST_F(Cli, CheckNamesTheBrokenLine)
{
    Write("mapa.txt", WorkedExample);
    Write("spatne.txt", "1,1\r\n1,-1\r\n1,x\r\n");
    const auto run = Run({"check", "mapa.txt", "spatne.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("Řádek 3 „1,x“"), std::string::npos) << run.out;

    const json result = JsonOf(Run({"check", "mapa.txt", "spatne.txt", "--json"}));
    EXPECT_EQ(result["outcome"], "malformed");
    EXPECT_EQ(result["exit"], 1);
    // The broken line is counted: lines and fault_line are both 3, although only two moves could
    // be replayed. line_text carries it without its line ending.
    EXPECT_EQ(result["lines"], 3);
    EXPECT_EQ(result["fault_line"], 3);
    EXPECT_EQ(result["line_text"], "1,x");
}

TEST_F(Cli, CheckReportsTheGoalWhereTheLogEndsAndTheFirst)
{
    Write("mapa.txt", TwoGoals);
    struct Case {
        const char* name;
        std::string log;
        int lines;
        int firstGoal;
        const char* text;
    };
    const Case cases[] = {
        {"on_to_the_second_goal", "1,0\n0,0\n0,0\n0,0\n0,0\n", 5, 2,
         "Záznam je platný: trasobot je v cíli na řádku 5; poprvé byl v cíli na řádku 2."},
        // The window never marks the goal, so landing on it again keeps the rules.
        {"the_goal_landed_on_twice", "1,0\n0,0\n-1,0\n", 3, 2,
         "Záznam je platný: trasobot je v cíli na řádku 3; poprvé byl v cíli na řádku 2."},
        {"ends_at_the_first_goal", "1,0\n0,0\n", 2, 2, "Záznam je platný: trasobot je v cíli na řádku 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("jizda.txt", c.log);
        const auto text = Run({"check", "mapa.txt", "jizda.txt"});
        EXPECT_EQ(text.exitCode, 0) << text.out;
        // Only the first line is compared; the counts and the position that follow are covered
        // elsewhere. The text names the first goal separately only when it is not where the log
        // ends, while JSON gives it in goal_at_line in each case.
        EXPECT_EQ(text.out.substr(0, text.out.find('\n')), c.text);
        const json result = JsonOf(Run({"check", "mapa.txt", "jizda.txt", "--json"}));
        EXPECT_EQ(result["outcome"], "valid");
        EXPECT_EQ(result["lines"], c.lines);
        EXPECT_EQ(result["goal_at_line"], c.firstGoal);
    }
}

// A log line or a file name is outside data, and printed raw it could retitle or clear the
// terminal. In text output ESC, BEL and the backslash appear as \x1B, \x07 and \x5C. The backslash
// has to be escaped too, or a name that really contains the characters \x1B would look the same as
// an escaped one.
TEST_F(Cli, ControlCharactersReachTheTerminalEscapedInLinesAndPaths)
{
    Write("mapa.txt", WorkedExample);
    Write("zly.txt", "1,1\r\n\x1b]0;title\x07\x1b[2J\\\r\n");
    const auto run = Run({"check", "mapa.txt", "zly.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_NE(run.out.find("„\\x1B]0;title\\x07\\x1B[2J\\x5C“"), std::string::npos) << run.out;
    // JSON escapes them itself and keeps the bytes.
    const json result = JsonOf(Run({"check", "mapa.txt", "zly.txt", "--json"}));
    EXPECT_EQ(result["line_text"], "\x1b]0;title\x07\x1b[2J\\");

    // A path with an escape sequence and a bell, in the window's text and the Czech line alike; Czech
    // letters stay as they are.
    const std::string hostile = "ř\x1b[31m\x07.txt";
    // One case for each kind of file: a map to read, a log to read and an output to create. The
    // output lies in a folder that does not exist, so creating it fails and the name gets into the
    // message.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"drive", hostile}, {"check", "mapa.txt", hostile}, {"plan", "mapa.txt", "-o", "neni/" + hostile}}) {
        SCOPED_TRACE(arguments[0]);
        const auto failed = Run(arguments);
        EXPECT_EQ(failed.exitCode, 2);
        EXPECT_EQ(failed.err.find('\x1b'), std::string::npos) << failed.err;
        EXPECT_EQ(failed.err.find('\x07'), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find("Cannot "), std::string::npos) << failed.err;
        const auto firstEscaped = failed.err.find("ř\\x1B[31m\\x07.txt");
        ASSERT_NE(firstEscaped, std::string::npos) << failed.err;
        // The error names the file twice, once in the window's English text and once in the Czech
        // line. Searching on from just past the first hit proves that both are escaped; a single
        // search would be satisfied by either.
        EXPECT_NE(failed.err.find("ř\\x1B[31m\\x07.txt", firstEscaped + 1), std::string::npos) << failed.err;
    }
}

// Each case runs twice, as text and with --json, and both must carry the same Czech message and
// exit 2. The expected message may be just a part of the whole, so a case fixes only the words
// that matter to it.
TEST_F(Cli, BadArgumentsAreOneCzechMessageNamingWhatWasWrong)
{
    Write("mapa.txt", WorkedExample);
    struct Case {
        std::vector<std::string> arguments;
        const char* command; // nullptr: none could be told
        std::string message;
    };
    // Some values test more than a wrong word. 99999999999T is about 10 to the 23rd bytes, more
    // than 64 bits can count, and must be refused rather than wrap to a small budget. nan is a
    // number to many parsers, and since each ordered comparison with it is false, a check for "0
    // or less" alone would let it through.
    const Case cases[] = {
        {{}, nullptr, "chybí příkaz"},
        {{"fly", "mapa.txt"}, nullptr, "neznámý příkaz „fly“"},
        {{"drive"}, "drive", "chybí argument MAP"},
        {{"drive", "mapa.txt", "--max-moves", "0"},
         "drive",
         "--max-moves musí být celé číslo od 1 do 9223372036854775807, ne „0“"},
        {{"drive", "mapa.txt", "--max-moves", "many"}, "drive", "--max-moves musí být celé číslo"},
        {{"drive", "mapa.txt", "--speed", "3"}, "drive", "neznámá volba „--speed“"},
        {{"drive", "mapa.txt", "mapa.txt"}, "drive", "týž soubor"},
        {{"drive", "-", "-"}, "drive", "standardní vstup (-) lze přečíst jen jednou"},
        {{"drive", "mapa.txt", "mapa.txt", "-o", "mapa.txt"}, "drive", "--out musí být složka"},
        {{"check", "mapa.txt"}, "check", "chybí argument LOG"},
        {{"check", "-", "-"}, "check", "jen jednou"},
        {{"plan", "mapa.txt", "--memory", "lots"}, "plan", "--memory musí být velikost paměti"},
        {{"plan", "mapa.txt", "--memory", "99999999999T"}, "plan", "--memory musí být velikost paměti"},
        {{"plan", "mapa.txt", "--time", "0"}, "plan", "--time musí být počet sekund větší než 0"},
        {{"plan", "mapa.txt", "--time", "nan"}, "plan", "--time musí být počet sekund"},
        {{"plan", "mapa.txt", "--out"}, "plan", "volba --out potřebuje hodnotu"},
        {{"plan", "mapa.txt", "-j", "0"}, "plan", "--jobs musí být celé číslo od 1 do 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const auto run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err; // one message, once
        // Words from an argument parser's own English messages; one of them here means that an
        // error got past the translation.
        for (const char* english : {"required", "Value", "not in range", "expected", "Usage", "subcommand"})
            EXPECT_EQ(run.err.find(english), std::string::npos) << run.err;

        std::vector<std::string> asJson = c.arguments;
        // For plan mapa.txt --out the result is plan --json mapa.txt --out. Put at the end, --json
        // would be taken as the value of --out and the error under test would vanish. With no
        // arguments there is no command to go behind, so it goes first.
        asJson.insert(asJson.begin() + (asJson.empty() ? 0 : 1), "--json"); // not as the value of a last option
        const auto jsonRun = Run(asJson);
        EXPECT_EQ(jsonRun.exitCode, 2);
        const json object = JsonOf(jsonRun);
        EXPECT_EQ(object["outcome"], "error");
        EXPECT_EQ(object["exit"], 2);
        // The command is null when none was recognised, as for an empty line or an unknown word;
        // otherwise even a failed parse names it.
        EXPECT_EQ(object["command"], c.command ? json(c.command) : json(nullptr));
        EXPECT_NE(object["message"].get<std::string>().find(c.message), std::string::npos) << object;
    }
    EXPECT_FALSE(std::filesystem::exists(In("vystup.txt")));
}

// Help is requested for the program and for its commands, since each has a help text of its own.
// Option names stay English, so the words searched for below are headings and type names of a
// parser's default help, not options.
TEST_F(Cli, HelpAndVersionAreCzechWithEnglishOptions)
{
    for (const char* flag : {"--version", "-V"}) {
        const auto version = Run({flag});
        EXPECT_EQ(version.exitCode, 0);
        // The macro has to be a string literal: it is joined to its neighbours at compile time.
        EXPECT_EQ(version.out, "trasobot-cli " TRASOBOT_VERSION "\n");
    }
    const std::vector<std::vector<std::string>> helps = {
        {"--help"}, {"drive", "--help"}, {"check", "-h"}, {"plan", "--help"}};
    for (const auto& arguments : helps) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto help = Run(arguments);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("Použití: trasobot-cli"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("Vypíše tuto nápovědu"), std::string::npos);
        for (const char* english : {"Usage", "Options", "Positionals", "Subcommands", "Print this", "REQUIRED", "TEXT",
                                    "UINT", "Display program"})
            EXPECT_EQ(help.out.find(english), std::string::npos) << english << "\n" << help.out;
    }
    for (const char* command : {"drive", "check", "plan"}) {
        const auto help = Run({command, "--help"});
        // These options are shared by the three commands, so one added to or dropped from a single
        // command shows here.
        for (const char* option : {"--json", "-q,--quiet", "-j,--jobs", "--svg"})
            EXPECT_NE(help.out.find(option), std::string::npos) << command << " " << option;
    }
}

// Covers two kinds of failure. A file that cannot be opened gives the window's English text first
// and a Czech line with it; a file that opens but has the wrong shape has no such text, and only
// the Czech reason is looked for. Both exit with 2 and leave standard output empty.
TEST_F(Cli, UnreadableAndRefusedMapsAreErrorsWithTheWindowsTextAndACzechLine)
{
    Write("kratka.txt", "XXXXX\r\nXS.C\r\nXXXXX\r\n");
    // 768 line ends make 768 empty rows, above the limit of 255. As 768 is a multiple of 256, a
    // row count cut to one byte would come out as 0, so the message has to name the full number.
    Write("dlouha.txt", std::string(256 * 3, '\n'));
    std::filesystem::create_directory(In("slozka"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string firstLine; // the window's error text; empty for a map the window refuses silently
        std::string czech;
    };
    // In the last case neither file is usable, and the complaint must be about the map: it is
    // checked before the log is opened.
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
    const json result = JsonOf(Run({"check", "mapa.txt", "chybi.log", "--json"}));
    EXPECT_EQ(result["outcome"], "error");
    // JSON keeps the window's text in a field of its own, apart from the Czech message, and that
    // field is null where the window would say nothing, as for the badly shaped map below.
    EXPECT_EQ(result["window_message"], "Cannot open file chybi.log.");
    EXPECT_EQ(result["log"], "chybi.log");
    EXPECT_EQ(result["exit"], 2);
    const json shape = JsonOf(Run({"drive", "kratka.txt", "--json"}));
    EXPECT_TRUE(shape["window_message"].is_null());
    EXPECT_NE(shape["message"].get<std::string>().find("není mapa"), std::string::npos);
}

// Neither failure may change what was on disk: a missing folder is reported, and a file that may
// not be written keeps its bytes. Both exit with 2, although the drive and the plan themselves
// succeeded.
TEST_F(Cli, ALogThatCannotBeSavedIsAnErrorAndKeepsTheOldFile)
{
    Write("mapa.txt", WorkedExample);
    const auto intoMissingFolder = Run({"drive", "mapa.txt", "--out", "neni/vystup.txt"});
    EXPECT_EQ(intoMissingFolder.exitCode, 2);
    EXPECT_NE(intoMissingFolder.err.find("Cannot create file neni/vystup.txt."), std::string::npos)
        << intoMissingFolder.err;

    Write("stary.txt", "old\r\n");
    // The folder stays writable, so a new file could still be renamed over this one: rename needs
    // rights to the folder, not to the file it replaces. The test demands that the file's own
    // read-only mode is respected.
    std::filesystem::permissions(In("stary.txt"), std::filesystem::perms::owner_read);
    const auto overReadOnly = Run({"plan", "mapa.txt", "--out", "stary.txt"});
    EXPECT_EQ(overReadOnly.exitCode, 2);
    EXPECT_NE(overReadOnly.err.find("Cannot create file stary.txt."), std::string::npos) << overReadOnly.err;
    EXPECT_EQ(ReadWholeFile(In("stary.txt")), "old\r\n");
}

// An output that is the same file as an input would destroy the input, so the run is refused
// before it writes. The cases reach one file by its name, by a path with ./ and through a symbolic
// link, which a comparison of the names as typed would miss. The rule holds for --svg as for
// --out.
TEST_F(Cli, TheOutputNamingAnInputIsRefusedAndTheInputKept)
{
    Write("mapa.txt", WorkedExample);
    // The link's target is relative to the folder that holds the link, so it points at the map
    // written above.
    std::filesystem::create_symlink("mapa.txt", In("odkaz.txt"));
    const std::vector<std::vector<std::string>> cases = {
        {"plan", "mapa.txt", "--out", "mapa.txt"},
        {"drive", "mapa.txt", "-o", "./mapa.txt"},
        {"plan", "mapa.txt", "-o", "odkaz.txt"},
        {"drive", "mapa.txt", "--svg", "mapa.txt"},
        {"check", "mapa.txt", "mapa.txt", "--svg", "mapa.txt"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("zápis by ho přepsal"), std::string::npos) << run.err;
        EXPECT_EQ(ReadWholeFile(In("mapa.txt")), WorkedExample);
    }
}

// Where --out goes, as a shell user writes it: "-" and /dev/stdout into a file, a pipe or a terminal are
// standard output, written in order with the rest; devices and FIFOs are written, never replaced.
TEST_F(Cli, StandardStreamsAndDevicesAreWrittenNotReplaced)
{
    Write("mapa.txt", WorkedExample);
    struct Case {
        const char* name;
        std::string script;
        int exitCode;
        const char* file;     // what the script leaves here...
        std::string contents; // ...byte for byte
    };
    // The trailing echo shows whether the program shares the shell's position in the file. Had it
    // opened /dev/stdout anew on a regular file, the shell would still be at the start and "after"
    // would overwrite the log. The FIFO's reader runs in the background because opening a FIFO for
    // writing waits for a reader; wait lets it finish before r.txt is read, and test -p shows the
    // FIFO was not replaced by a file. Writes to /dev/full fail for lack of space, which must end
    // in exit 2.
    const Case cases[] = {
        {"dev_stdout_into_a_file", "( \"$CLI\" drive mapa.txt --out /dev/stdout; echo after ) > r.txt", 0, "r.txt",
         WorkedExampleLog + "after\n"},
        {"dash_into_a_file", "( \"$CLI\" drive mapa.txt -o -; echo after ) > r.txt", 0, "r.txt",
         WorkedExampleLog + "after\n"},
        {"dev_stderr_into_a_file", "( \"$CLI\" drive mapa.txt -q --out /dev/stderr; echo after >&2 ) 2> r.txt", 0,
         "r.txt", WorkedExampleLog + "after\n"},
        {"dev_stdout_into_a_pipe", "\"$CLI\" drive mapa.txt --out /dev/stdout | cat > r.txt", 0, "r.txt",
         WorkedExampleLog},
        {"dash_into_a_pipe", "\"$CLI\" drive mapa.txt --out - | cat > r.txt", 0, "r.txt", WorkedExampleLog},
        {"dev_null", "\"$CLI\" drive mapa.txt --out /dev/null > r.txt", 0, "r.txt",
         "Trasobot je v cíli!\nJízda: 4 řádky (4 tahy, 0 zastavení)\nPozice: 12, 3\nJízdní záznam: /dev/null\n"},
        {"fifo", "mkfifo f && { cat f > r.txt & } && \"$CLI\" drive mapa.txt -q -o f && wait && test -p f", 0, "r.txt",
         WorkedExampleLog},
        {"map_from_standard_input", "cat mapa.txt | \"$CLI\" drive - -q", 0, "vystup.txt", WorkedExampleLog},
        {"log_from_standard_input", "printf '1,1\\n1,-1\\n1,0\\n1,-1\\n' | \"$CLI\" check mapa.txt - > r.txt", 0,
         "r.txt",
         "Záznam je platný: trasobot je v cíli na řádku 4.\nJízda: 4 řádky (4 tahy, 0 zastavení)\nPozice: 12, 3\n"},
        {"dev_full_as_out", "\"$CLI\" drive mapa.txt -q --out /dev/full", 2, nullptr, ""},
        {"dev_full_as_standard_output", "\"$CLI\" drive mapa.txt > /dev/full", 2, nullptr, ""},
        {"dev_full_for_the_route", "\"$CLI\" plan mapa.txt --out - > /dev/full", 2, nullptr, ""},
        {"dev_full_for_json", "\"$CLI\" check mapa.txt mapa.txt --json > /dev/full", 2, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(In("r.txt"));
        std::filesystem::remove(In("vystup.txt"));
        // The cases share one folder, so leftovers are removed first: an old r.txt could pass for
        // new output, and mkfifo fails when its name is taken.
        std::filesystem::remove(In("f"));
        const auto run = Shell(c.script);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // In a pipeline the shell normally reports the exit of the last command, which may be cat,
        // so there the file's bytes carry the check. The cases that must fail leave nothing to
        // compare.
        if (c.file != nullptr) {
            EXPECT_EQ(ReadWholeFile(In(c.file)), c.contents);
        }
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("trasobot-cli: "), std::string::npos) << run.err;
        }
    }
    // A dash means a standard stream throughout and must not turn into a file of that name.
    EXPECT_FALSE(std::filesystem::exists(In("-")));
}

// Of the four maps two reach the goal, one is no map because its second row is short, and one is a
// dead end. The exits 0, 0, 2 and 1 give the batch 2, and the bad map in third place must not keep
// the fourth from being run.
TEST_F(Cli, ABatchOfMapsGivesALineEachACountAndTheWorstExit)
{
    Write("a.txt", WorkedExample);
    Write("b.txt", StopMap);
    Write("c.txt", DeadEnd);
    Write("zly.txt", "XXXXX\r\nXS.C\r\n");
    std::filesystem::create_directory(In("zaznamy"));
    const std::vector<std::string> maps = {"a.txt", "b.txt", "zly.txt", "c.txt"};

    std::vector<std::string> arguments = {"drive", "-o", "zaznamy"};
    arguments.insert(arguments.end(), maps.begin(), maps.end());
    const auto text = Run(arguments);
    EXPECT_EQ(text.exitCode, 2);
    // The bad map's error goes to standard error, so standard output holds three results and the
    // count line. The count still includes the error: 2 + 1 + 1 = 4.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 4) << text.out; // three results, one count
    EXPECT_NE(text.out.find("a.txt: Trasobot je v cíli!"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("c.txt: Srážkopředpokládač"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Celkem 4 mapy: v cíli 2, bez cíle 1, chyba 1."), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("zly.txt není mapa"), std::string::npos) << text.err;
    // With several maps -o names a folder, and each log is called after its map, a.txt giving
    // a-vystup.txt, so the logs do not overwrite one another. The dead end leaves none.
    EXPECT_EQ(ReadWholeFile(In("zaznamy/a-vystup.txt")), WorkedExampleLog);
    EXPECT_TRUE(std::filesystem::exists(In("zaznamy/b-vystup.txt")));
    EXPECT_FALSE(std::filesystem::exists(In("zaznamy/c-vystup.txt")));

    // In the inputs' order whatever runs alongside; the same objects one at a time.
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        arguments = {"plan", "--json", "-j", jobs, "-o", "zaznamy"};
        arguments.insert(arguments.end(), maps.begin(), maps.end());
        const auto run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2);
        const auto objects = JsonLines(run);
        ASSERT_EQ(objects.size(), maps.size());
        for (std::size_t i = 0; i < maps.size(); ++i)
            EXPECT_EQ(objects[i]["map"], maps[i]);
        EXPECT_EQ(objects[0]["outcome"], "route");
        EXPECT_EQ(objects[2]["outcome"], "error");
        EXPECT_EQ(objects[3]["outcome"], "no_route");
    }

    // -q: nothing but the error.
    arguments = {"plan", "-q", "-o", "zaznamy"};
    arguments.insert(arguments.end(), maps.begin(), maps.end());
    const auto quiet = Run(arguments);
    EXPECT_EQ(quiet.exitCode, 2);
    EXPECT_EQ(quiet.out, "");
    EXPECT_NE(quiet.err.find("zly.txt"), std::string::npos);
}

// The log that is missing sits between two that exist, and it must give an error object in its
// place without stopping the one behind it. The same move sequence appears with CR LF in 1.txt and
// with LF alone in 3.txt, and both are valid. In 2.txt the change 2,0 is larger than a move may
// make.
TEST_F(Cli, ABatchOfLogsIsCheckedAgainstOneMap)
{
    Write("mapa.txt", WorkedExample);
    Write("1.txt", WorkedExampleLog);
    Write("2.txt", "1,1\r\n2,0\r\n");
    Write("3.txt", "1,1\n1,-1\n1,0\n1,-1\n");
    const auto run = Run({"check", "mapa.txt", "1.txt", "2.txt", "chybi.txt", "3.txt", "--json", "-j", "3"});
    EXPECT_EQ(run.exitCode, 2);
    const auto objects = JsonLines(run);
    ASSERT_EQ(objects.size(), 4u);
    const char* outcomes[] = {"valid", "out_of_range", "error", "valid"};
    for (std::size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(objects[i]["outcome"], outcomes[i]) << i;

    const auto good = Run({"check", "mapa.txt", "1.txt", "3.txt"});
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_NE(good.out.find("Celkem 2 záznamy: platný 2."), std::string::npos) << good.out;
    // Leaving out the missing file lowers the worst exit from 2 to 1, for a log that breaks the
    // rules. With -q nothing is printed on standard output, so the exit code alone carries the
    // verdict.
    const auto bad = Run({"check", "mapa.txt", "1.txt", "2.txt", "-q"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "");
}

} // namespace

namespace {

// A 4096 x 255 map, the largest there is, with walls on about 30 % of the cells (a fixed sequence): a
// search over it needs far more than a few MiB.
std::string LargeRandomMap()
{
    constexpr int Width = 4096;
    constexpr int Height = 255;
    // A fixed seed and arithmetic that wraps at 32 bits give the same map on every platform and in
    // each call, unlike the standard library's distributions, whose results may differ between
    // implementations.
    std::uint32_t state = 12345;
    std::string map;
    for (int row = 0; row < Height; ++row) {
        std::string line(Width, '.');
        for (char& cell : line) {
            // The low bits of such a generator repeat after short periods, so the lowest eight are
            // dropped before the remainder is taken. Values 0 to 29 out of 0 to 99 become walls.
            state = state * 1664525u + 1013904223u;
            if ((state >> 8) % 100 < 30)
                cell = 'X';
        }
        // The goal and the start are set after the walls and so cannot be walled over: the goal at
        // the right end of the first row, the start at the left end of row 128 (255 / 2 = 127,
        // counted from 0). Nothing here makes sure that a route joins them.
        if (row == 0)
            line.back() = 'C';
        if (row == Height / 2)
            line.front() = 'S';
        map += line + "\r\n";
    }
    return map;
}

// Running out of a budget is not a failure without a result: the exit is 3 and the JSON says which
// budget ended the search and which lower bound was proven by then. Even a thousandth of a second
// has to yield a bound above 0.
TEST_F(Cli, PlanWithinItsBudgetsSaysWhatIsProvenWithExitThree)
{
    Write("velka.txt", LargeRandomMap());
    // --time: ended by the clock, with the bound it proved so far.
    const auto timed = Run({"plan", "velka.txt", "--time", "0.001", "--json"});
    EXPECT_EQ(timed.exitCode, 3) << timed.err;
    const json result = JsonOf(timed);
    EXPECT_EQ(result["outcome"], "over_budget");
    EXPECT_EQ(result["budget"], "time");
    EXPECT_GT(result["lower_bound"].get<int>(), 0);
    EXPECT_NE(result["message"].get<std::string>().find("prokázáno je"), std::string::npos) << result;

    // --memory bounds the whole process, not the search alone, one map or two side by side.
    Write("velka2.txt", LargeRandomMap());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"plan", "velka.txt", "--memory", "24M"},
          std::vector<std::string>{"plan", "velka.txt", "velka2.txt", "--memory", "32M", "-j", "2"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto run = Run(arguments);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        // The two outputs are joined because the message may come on either, depending on whether
        // one map or a batch is planned.
        EXPECT_NE((run.out + run.err).find("paměťovém limitu"), std::string::npos) << run.err;
        // The run with one map has 4 arguments and the one with two has 7, so the length tells
        // which budget applies. 24 MiB is 24576 KiB, the unit of the measured peak.
        const long budgetMiB = arguments.size() == 4 ? 24 : 32;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer's shadow memory and red zones are beyond what the program can bound.
        (void)budgetMiB;
        std::cout << "peak memory not compared under a sanitizer\n";
#else
        EXPECT_LE(run.peakKiB, budgetMiB * 1024);
#endif
    }
}

// Counts the elements of class `name` in an SVG text.
std::size_t CountOfClass(const std::string& svg, const std::string& name)
{
    std::size_t count = 0;
    const std::string marker = "class=\"" + name + "\"";
    for (auto at = svg.find(marker); at != std::string::npos; at = svg.find(marker, at + 1))
        ++count;
    return count;
}

// Checks a picture in three ways: it is well-formed XML, a renderer turns it into an image, and
// its marks agree with the numbers in the JSON of the same run. Without the two outside tools the
// test is skipped, and the skip also leaves the test function, so nothing below runs.
TEST_F(Cli, APictureOfEveryRouteIsWellFormedRendersAndHasAPointPerMove)
{
    for (const char* tool : {"xmllint", "rsvg-convert"})
        if (Shell(std::string("command -v ") + tool).exitCode != 0)
            GTEST_SKIP() << tool << " is not installed (tools/setup installs it)";
    Write("mapa.txt", WorkedExample);
    Write("l.txt", LCorridor);
    Write("vlasenka.txt", Hairpin);
    Write("stop.txt", StopMap);
    Write("spatne.txt", "1,1\r\n1,-1\r\n1,0\r\n1,1\r\n");
    Write("velka.txt", LargeRandomMap());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool broken; // the log breaks the rules: a red line and the reason as the title
    };
    const Case cases[] = {
        {"drive", {"drive", "mapa.txt", "--svg", "obrazek.svg", "--json"}, false},
        {"drive_with_a_stop", {"drive", "stop.txt", "--svg", "obrazek.svg", "--json"}, false},
        {"plan_round_a_corner", {"plan", "l.txt", "--svg", "obrazek.svg", "--json"}, false},
        {"plan_with_a_stop", {"plan", "vlasenka.txt", "--svg", "obrazek.svg", "--json"}, false},
        {"check_broken", {"check", "mapa.txt", "spatne.txt", "--svg", "obrazek.svg", "--json"}, true},
        // Within what a renderer takes, and small enough to open.
        {"the_largest_map", {"drive", "velka.txt", "--svg", "obrazek.svg", "--json"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to the same name, so the old picture is removed first; otherwise a run
        // that drew nothing would be judged by its predecessor's file.
        std::filesystem::remove(In("obrazek.svg"));
        const auto run = Run(c.arguments);
        // Exit 1 is allowed because the broken log gives it, and so does a drive that ends before
        // the goal. A picture is expected from these too; only an error or a budget that ran out
        // ends the case.
        ASSERT_LE(run.exitCode, 1) << run.err;
        const json result = JsonOf(run);
        const std::string svg = ReadWholeFile(In("obrazek.svg"));
        EXPECT_EQ(Shell("xmllint --noout obrazek.svg").exitCode, 0);
        // test -s also demands that the image is not empty, so a renderer that exits with 0 and
        // writes nothing does not pass.
        const auto rendered = Shell("rsvg-convert obrazek.svg -o obrazek.png && test -s obrazek.png");
        EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
        EXPECT_EQ(CountOfClass(svg, "landing"), result["moves"].get<std::size_t>());
        EXPECT_EQ(CountOfClass(svg, "stop"), result["stops"].get<std::size_t>());
        EXPECT_EQ(CountOfClass(svg, "start"), 1u);
        EXPECT_EQ(CountOfClass(svg, "fault"), c.broken ? 1u : 0u);
        if (c.broken) {
            EXPECT_NE(svg.find("<title>Řádek 4: Řádek 4 „1,1“ přistává na zakázaném políčku (X).</title>"),
                      std::string::npos)
                << svg.substr(0, 400);
        } else {
            // The goal is marked only when the route reaches it. Whether the drive over the large
            // map does is not fixed here, so the expected count follows the outcome the program
            // reported.
            const bool arrives = result["outcome"] == "goal" || result["outcome"] == "route";
            EXPECT_EQ(CountOfClass(svg, "goal"), arrives ? 1u : 0u) << result["outcome"];
        }
        // 64u << 20 is 67108864 bytes, 64 MiB, a ceiling that matters for the map of 4096 x 255
        // cells.
        EXPECT_LT(svg.size(), 64u << 20);
    }

    // With several inputs, one picture each in the folder.
    std::filesystem::create_directory(In("obrazky"));
    // vystup.txt was left by the drives and plans above, which had no --out, so this part needs
    // them to have run first. It may hold the route of another map and break the rules on this
    // one, so any exit but 2 will do. The pictures are named after the logs, not after the map
    // they share.
    const auto batch = Run({"check", "mapa.txt", "spatne.txt", "vystup.txt", "--svg", "obrazky", "-q"});
    EXPECT_NE(batch.exitCode, 2) << batch.err;
    EXPECT_TRUE(std::filesystem::exists(In("obrazky/spatne.svg")));
    EXPECT_TRUE(std::filesystem::exists(In("obrazky/vystup.svg")));
}

} // namespace
