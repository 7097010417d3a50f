// The ways the window lays over the map: a planned route's landings and stops, and a drive log replayed
// as the log check replays it, with the fault on the cell where it breaks.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/RouteWays.h"
#include "route/LogCheck.h"

using testing_support::GridOf;
using testing_support::MemorySource;
using testing_support::WorkedExampleGrid;

namespace {

std::vector<map::MapPoint> Points(std::initializer_list<std::pair<int, int>> points)
{
    std::vector<map::MapPoint> out;
    for (const auto& [x, y] : points)
        out.push_back({x, y});
    return out;
}

// From the start at (1, 2) the vehicle must brake against the corridor's end at (4, 2), where all nine
// cells it could land on are blocked, before it turns up to the goal at (4, 4); the last "0,0" there
// coasts onto the goal.
map::Grid BrakeAtTheEnd()
{
    return GridOf({
        "XXXXXX",
        "XXXCXX",
        "XXX.XX",
        "S...XX",
        "XXXXXX",
    });
}
const std::vector<route::Acceleration> BrakeRoute = {{1, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 0}};
const char* const BrakeLog = "1,0\r\n1,0\r\n0,0\r\n0,1\r\n0,0\r\n";

app::Way LogWay(const map::Grid& grid, const std::string& log, std::size_t readSize = 3)
{
    // Read in pieces of `readSize`, as the window reads a log file before it replays it.
    MemorySource source(log, readSize);
    const std::string bytes = files::ReadAll(source);
    const route::Track track(grid);
    const route::LogCheckResult result = route::CheckLog(track, bytes);
    return app::WayOfLog(track, bytes, result);
}

TEST(WayOfRoute, StopsOnlyWhereCoastingCouldNotLand)
{
    const route::Track track(BrakeAtTheEnd());
    const app::Way way = app::WayOfRoute(track, {1, 2}, {0, 0}, BrakeRoute);
    EXPECT_EQ(way.landings, Points({{1, 2}, {2, 2}, {4, 2}, {4, 3}, {4, 4}}));
    EXPECT_EQ(way.stops, Points({{4, 2}}));
    EXPECT_FALSE(way.fault);
}

TEST(WayOfRoute, StartsFromThePresentStateAndCountsTheDrivesMarksAsBlocked)
{
    // The vehicle stands on its own mark at (3, 3) at velocity (1, 0), its earlier landing beside it.
    const route::Track track(GridOf({
        "XXXXXXX",
        "X.....X",
        "XSAA..C",
        "X.....X",
        "XXXXXXX",
    }));
    const app::Way way = app::WayOfRoute(track, {4, 3}, {1, 0}, {{0, 0}, {1, 0}});
    EXPECT_EQ(way.landings, Points({{4, 3}, {5, 3}, {7, 3}}));
    EXPECT_TRUE(way.stops.empty());
}

TEST(WayOfLog, ARouteAndItsLogShowTheSameWay)
{
    const app::Way fromLog = LogWay(BrakeAtTheEnd(), BrakeLog);
    const app::Way fromRoute = app::WayOfRoute(route::Track(BrakeAtTheEnd()), {1, 2}, {0, 0}, BrakeRoute);
    EXPECT_EQ(fromLog.landings, fromRoute.landings);
    EXPECT_EQ(fromLog.stops, fromRoute.stops);
    EXPECT_FALSE(fromLog.fault);
}

struct FaultCase {
    const char* name;
    std::string log;
    std::vector<map::MapPoint> landings; // the start first
    std::optional<map::MapPoint> fault;
};

class WayOfLogFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(WayOfLogFaults, MarkTheCellWhereTheLogBreaks)
{
    const FaultCase& c = GetParam();
    for (const std::size_t readSize : {std::size_t{1}, std::size_t{4}, std::size_t{4096}}) {
        SCOPED_TRACE(readSize);
        const app::Way way = LogWay(WorkedExampleGrid(), c.log, readSize);
        EXPECT_EQ(way.landings, c.landings);
        EXPECT_EQ(way.fault, c.fault);
    }
}

// The worked example: start (2, 3), goal (12, 3), walls round it.
INSTANTIATE_TEST_SUITE_P(
    Faults, WayOfLogFaults,
    testing::Values(
        FaultCase{"valid_lf_without_last_end", "1,1\n1,-1\n1,0\n1,-1",
                  Points({{2, 3}, {3, 4}, {5, 4}, {8, 4}, {12, 3}}), std::nullopt},
        FaultCase{"wall_beside_the_start", "-1,0\r\n", Points({{2, 3}}), map::MapPoint{1, 3}},
        FaultCase{"off_the_map_marks_where_it_stands", "0,1\r\n0,1\r\n", Points({{2, 3}, {2, 4}}), map::MapPoint{2, 4}},
        FaultCase{"back_onto_its_own_mark", "1,0\r\n-1,0\r\n", Points({{2, 3}, {3, 3}}), map::MapPoint{3, 3}},
        FaultCase{"back_onto_the_start", "1,0\r\n-1,1\r\n-1,-1\r\n1,-1\r\n", Points({{2, 3}, {3, 3}, {3, 4}, {2, 4}}),
                  map::MapPoint{2, 3}},
        FaultCase{"out_of_range", "1,1\r\n2,0\r\n", Points({{2, 3}, {3, 4}}), map::MapPoint{3, 4}},
        FaultCase{"malformed", "1,1\r\n1, 0\r\n1,0\r\n", Points({{2, 3}, {3, 4}}), map::MapPoint{3, 4}},
        FaultCase{"longer_than_any_written_line", "1,1\r\n1,0                 \r\n", Points({{2, 3}, {3, 4}}),
                  map::MapPoint{3, 4}},
        FaultCase{"ends_short_of_the_goal", "1,1\r\n1,-1\r\n", Points({{2, 3}, {3, 4}, {5, 4}}), map::MapPoint{5, 4}}),
    [](const testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

TEST(WayOfLog, AMapWithoutStartShowsNoWay)
{
    const app::Way way = LogWay(GridOf({"XXX", "X.C", "XXX"}), "1,0\r\n");
    EXPECT_TRUE(way.landings.empty());
    EXPECT_FALSE(way.fault);
}

TEST(WayOfLog, ARowOfStopsIsMarkedOnce)
{
    // Boxed in on the start: every line is a stop, and the log never reaches the goal.
    const app::Way way = LogWay(GridOf({"XXXXX", "XXSXX", "XXXXC"}), "0,0\r\n0,0\r\n0,0\r\n");
    EXPECT_EQ(way.stops, Points({{3, 2}}));
    EXPECT_EQ(way.fault, (map::MapPoint{3, 2}));
}

TEST(LogCheckText, SaysWhatTheCheckSays)
{
    const route::Track track(WorkedExampleGrid());
    const struct {
        std::string log;
        std::string text;
    } cases[] = {
        {"1,1\r\n1,-1\r\n1,0\r\n1,-1\r\n",
         "Záznam je platný: trasobot je v cíli na řádku 4.\nJízda: 4 řádky (4 tahy, 0 zastavení)"},
        {"1,1\r\n\x1b[2J\r\n", "Záznam není platný. Řádek 2 „\\x1B[2J“ není zrychlení ve tvaru „ax,ay“.\nPřehráno: 2 "
                               "řádky (1 tah, 0 zastavení)"},
        {"-1,0\r\n", "Záznam není platný. Řádek 1 „-1,0“ přistává na zakázaném políčku (X).\nPřehráno: 1 řádek (0 "
                     "tahů, 0 zastavení)"},
        {"",
         "Záznam není platný. Záznam je prázdný: trasobot nedojel do cíle.\nPřehráno: 0 řádků (0 tahů, 0 zastavení)"},
        {"1,1\r\n1,-1\r\n1,0\r\n1,-1\r\n-1,0\r\n", "Záznam není platný. Řádek 5 „-1,0“ vyjíždí mimo mapu.\nPřehráno: 5 "
                                                   "řádků (4 tahy, 0 zastavení)\nCíle dosáhl už na řádku 4."},
        {"1,1\r\n", "Záznam není platný. Záznam končí před cílem, po řádku 1.\nPřehráno: 1 řádek (1 tah, 0 zastavení)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::LogCheckText(route::CheckLog(track, c.log)), c.text) << c.log;
}

} // namespace
