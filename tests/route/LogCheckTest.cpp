#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "route/LogCheck.h"

namespace {

using route::LogFault;
using testing_support::GridOf;

// Start at (2, 3); a wall at (4, 3); an "A" of the file at (1, 2) and a space at (4, 2); goal at (5, 4).
map::Grid Fixture()
{
    return GridOf({"....C", ".S.X.", "A.. .", ":...."});
}

TEST(LogCheck, TheWindowsDriveOfTheWorkedExampleReachesTheGoalAtItsFourthLine)
{
    const map::Grid grid = testing_support::WorkedExampleGrid();
    const route::Track track(grid);
    const auto result = route::CheckLog(track, testing_support::CrLfLines(testing_support::WorkedExampleLog));
    EXPECT_TRUE(result.Valid());
    EXPECT_EQ(result.goalAtLine, 4u);
    EXPECT_EQ(result.moves, 4u);
    EXPECT_EQ(result.stops, 0u);
    EXPECT_EQ(result.position, (map::MapPoint{12, 3}));
    EXPECT_EQ(result.velocity, (map::MapPoint{4, -1}));
}

struct BrokenLog {
    const char* name;
    const char* log;
    LogFault fault;
    std::size_t line; // the line at fault (or the lines replayed, for a log that ends before the goal)
};

class BrokenLogs : public testing::TestWithParam<BrokenLog> {};

TEST_P(BrokenLogs, NameTheFirstLineThatBreaksARuleAndWhy)
{
    const map::Grid grid = Fixture();
    const route::Track track(grid);
    const auto result = route::CheckLog(track, GetParam().log);
    EXPECT_EQ(result.fault, GetParam().fault);
    EXPECT_EQ(result.lines, GetParam().line);
    EXPECT_FALSE(result.Valid());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenLogs,
    testing::Values(BrokenLog{"semicolon", "1;1\r\n", LogFault::Malformed, 1},
                    BrokenLog{"trailing_space", "1,1 \r\n", LogFault::Malformed, 1},
                    BrokenLog{"plus_sign", "+1,0\r\n", LogFault::Malformed, 1},
                    BrokenLog{"leading_zero", "01,1\r\n", LogFault::Malformed, 1},
                    BrokenLog{"minus_zero", "-0,1\r\n", LogFault::Malformed, 1},
                    BrokenLog{"three_parts", "1,1,1\r\n", LogFault::Malformed, 1},
                    BrokenLog{"no_comma", "-1\r\n", LogFault::Malformed, 1},
                    BrokenLog{"nothing_after_the_comma", "1,\r\n", LogFault::Malformed, 1},
                    BrokenLog{"minus_without_digit", "1,-\r\n", LogFault::Malformed, 1},
                    BrokenLog{"minus_after_the_number", "1,-1-\r\n", LogFault::Malformed, 1},
                    BrokenLog{"ten", "1,10\r\n", LogFault::OutOfRange, 1},
                    BrokenLog{"minus_ten", "-10,0\r\n", LogFault::OutOfRange, 1},
                    BrokenLog{"empty_line_inside", "1,1\r\n\r\n1,-1\r\n", LogFault::Malformed, 2},
                    BrokenLog{"lone_cr_is_no_line_end", "1,1\r1,-1\r\n", LogFault::Malformed, 1},
                    BrokenLog{"two", "1,1\r\n2,0\r\n", LogFault::OutOfRange, 2},
                    BrokenLog{"minus_two", "0,-2\r\n", LogFault::OutOfRange, 1},
                    BrokenLog{"beyond_64_bits", "99999999999999999999999,0\r\n", LogFault::OutOfRange, 1},
                    BrokenLog{"outside", "-1,0\r\n-1,0\r\n", LogFault::Outside, 2},
                    BrokenLog{"wall", "1,0\r\n0,0\r\n", LogFault::Wall, 2},
                    BrokenLog{"landed_before", "1,0\r\n-1,0\r\n", LogFault::Landed, 2},
                    BrokenLog{"round_to_the_start", "1,0\r\n-1,-1\r\n-1,1\r\n1,1\r\n", LogFault::Start, 4},
                    BrokenLog{"an_A_of_the_file", "-1,-1\r\n", LogFault::NoPath, 1},
                    BrokenLog{"a_space", "1,0\r\n0,-1\r\n", LogFault::NoPath, 2},
                    BrokenLog{"ends_before_the_goal", "1,0\r\n", LogFault::EndsBeforeGoal, 1},
                    BrokenLog{"empty", "", LogFault::EndsBeforeGoal, 0},
                    BrokenLog{"leaves_the_goal_and_ends", "1,1\r\n0,-1\r\n0,0\r\n-1,-1\r\n", LogFault::EndsBeforeGoal,
                              4},
                    BrokenLog{"leaves_the_goal_off_the_map", "1,1\r\n1,-1\r\n-1,0\r\n", LogFault::Outside, 3}),
    [](const testing::TestParamInfo<BrokenLog>& row) { return std::string(row.param.name); });

TEST(LogCheck, TakesLfAndCrLfLinesAndALastLineWithoutEnd)
{
    const map::Grid grid = Fixture();
    const route::Track track(grid);
    for (const char* log : {"1,1\r\n1,-1\r\n", "1,1\n1,-1\n", "1,1\r\n1,-1", "1,1\n1,-1\r\n"}) {
        SCOPED_TRACE(log);
        const auto result = route::CheckLog(track, log);
        EXPECT_TRUE(result.Valid());
        EXPECT_EQ(result.goalAtLine, 2u);
    }
}

TEST(LogCheck, AFileReadInPiecesChecksAsTheWholeLog)
{
    // A file arrives in reads of any size: a line, its CR LF or a cut long line split between two reads
    // checks as the whole text does.
    const map::Grid grid = Fixture();
    const route::Track track(grid);
    const std::string longLine(100, '1');
    for (const std::string& log :
         {std::string("1,1\r\n1,-1\r\n"), std::string("1,1\r\n1,-1"), std::string("1,1\r\n\r\n1,-1\r\n"),
          std::string("1,0\r\n-1,0\r\n"), "1,1\n" + longLine + "\n1,-1\n", std::string("1,1\r1,-1\r\n"),
          // 64 bytes and a CR are a line of 64 bytes; 65 and a CR, one cut.
          "1,1\r\n" + std::string(64, '1') + "\r\n1,-1\r\n", "1,1\r\n" + std::string(65, '1') + "\r\n",
          std::string("1,1\r\n2,0\r\n"), std::string("1,0\r\n0,0\r\n")}) {
        const auto whole = route::CheckLog(track, log);
        for (const std::size_t readSize : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 65u, 66u}) {
            SCOPED_TRACE(log + " in reads of " + std::to_string(readSize));
            testing_support::MemorySource source(log, readSize);
            const auto pieces = route::CheckLog(track, source);
            EXPECT_EQ(pieces.fault, whole.fault);
            EXPECT_EQ(pieces.lines, whole.lines);
            EXPECT_EQ(pieces.moves, whole.moves);
            EXPECT_EQ(pieces.stops, whole.stops);
            EXPECT_EQ(pieces.goalAtLine, whole.goalAtLine);
            EXPECT_EQ(pieces.faultyLine, whole.faultyLine);
            EXPECT_EQ(pieces.position, whole.position);
            EXPECT_EQ(pieces.velocity, whole.velocity);
        }
    }
}

TEST(LogCheck, ANulByteInALineIsMalformed)
{
    const map::Grid grid = Fixture();
    const route::Track track(grid);
    EXPECT_EQ(route::CheckLog(track, std::string_view("1,1\0\n1,-1\n", 10)).fault, LogFault::Malformed);
}

TEST(LogCheck, ALogThatGoesOnPastTheGoalAndArrivesAgainIsValid)
{
    // The window keeps driving after the goal when clicked, and its file then holds both arrivals.
    const map::Grid grid = GridOf({".....", ".S.C.", "....."});
    const route::Track track(grid);
    const auto result = route::CheckLog(track, "1,0\r\n0,0\r\n0,0\r\n-1,-1\r\n-1,1\r\n1,1\r\n");
    EXPECT_TRUE(result.Valid()) << static_cast<int>(result.fault) << " at " << result.lines;
    EXPECT_EQ(result.goalAtLine, 2u);
    EXPECT_EQ(result.moves, 6u);
}

TEST(LogCheck, AFaultyLineIsReportedCutToItsFirst64Bytes)
{
    const map::Grid grid = Fixture();
    const route::Track track(grid);
    const std::string longLine(100000, '1');
    const auto result = route::CheckLog(track, "1,1\n" + longLine + "\n1,-1\n");
    EXPECT_EQ(result.fault, LogFault::Malformed);
    EXPECT_EQ(result.lines, 2u);
    EXPECT_EQ(result.faultyLine, longLine.substr(0, 64));

    // A well-formed line padded to more than 64 bytes is no line the window writes.
    const auto padded = route::CheckLog(track, "1," + std::string(70, '0') + "1\n");
    EXPECT_EQ(padded.fault, LogFault::Malformed);
}

TEST(LogCheck, ALineOf64BytesIsParsedAndOneOf65IsCutWhateverItsLineEnd)
{
    // 64 bytes read as a number out of range; one more byte and the line is no line the window writes.
    const map::Grid grid = Fixture();
    const route::Track track(grid);
    const std::string bytes64 = "1," + std::string(61, '0') + "2";
    const std::string bytes65 = "1," + std::string(62, '0') + "2";
    for (const char* end : {"\n", "\r\n", ""}) {
        SCOPED_TRACE(std::string("line end ") + (*end == '\0' ? "none" : end[0] == '\r' ? "CR LF" : "LF"));
        EXPECT_EQ(route::CheckLog(track, "1,1\r\n" + bytes64 + end).fault, LogFault::OutOfRange);
        EXPECT_EQ(route::CheckLog(track, "1,1\r\n" + bytes65 + end).fault, LogFault::Malformed);
    }
}

TEST(LogCheck, AZeroLineWhenAllNineCellsAreBlockedIsTheCollisionPredictorsStop)
{
    // Start at (4, 2): on to (5, 2), on at the same speed to (6, 2), where every cell ahead is a wall.
    const map::Grid grid = GridOf({"XXXXXXXXX", "XXXS..XXX", "XC...XXXX"});
    const route::Track track(grid);
    const auto result = route::CheckLog(track, "1,0\r\n0,0\r\n0,0\r\n-1,-1\r\n-1,1\r\n1,0\r\n");
    EXPECT_TRUE(result.Valid());
    EXPECT_EQ(result.stops, 1u);
    EXPECT_EQ(result.moves, 5u);

    // Without the stop the velocity stays (1, 0), and "-1,-1" lands on a wall.
    const auto withoutStop = route::CheckLog(track, "1,0\r\n0,0\r\n-1,-1\r\n");
    EXPECT_EQ(withoutStop.fault, LogFault::Wall);
    // A second stop in a row is one more stop, not a move onto the landed cell.
    const auto twoStops = route::CheckLog(track, "1,0\r\n0,0\r\n0,0\r\n0,0\r\n");
    EXPECT_EQ(twoStops.fault, LogFault::Landed);
}

TEST(LogCheck, AMapWithoutStartHasNoDriveToCheck)
{
    const map::Grid grid = GridOf({"..C"});
    const route::Track track(grid);
    EXPECT_EQ(route::CheckLog(track, "1,0\r\n").fault, LogFault::NoStart);
}

TEST(LogCheck, StartsOnTheStartTheWindowFindsAmongSeveral)
{
    // The window takes the last "S" column by column, each column top down: here (3, 1).
    const map::Grid grid = GridOf({"S..C", "..S."});
    const route::Track track(grid);
    EXPECT_EQ(track.Start(), (map::MapPoint{3, 1}));
    EXPECT_TRUE(route::CheckLog(track, "1,1\r\n").Valid());
}

} // namespace
