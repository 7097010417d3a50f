#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "car/DriveLog.h"
#include "route/LogCheck.h"
#include "route/Planner.h"

namespace {

using testing_support::GridOf;
using Rows = std::vector<std::string>;

map::Grid GridOfRows(const Rows& rows)
{
    return GridOf(std::vector<std::string_view>(rows.begin(), rows.end()));
}

// The rules read straight off the rows, independent of route/: every route of every length is tried
// in turn, carrying the cells landed on. Returns the fewest moves, or -1 when no route of at most
// `limit` moves exists. Only for maps of a few dozen cells.
class BruteForce {
public:
    explicit BruteForce(Rows rows) : rows_(std::move(rows)) {}

    int FewestMoves(int limit)
    {
        const int height = static_cast<int>(rows_.size());
        int sx = 0;
        int sy = 0;
        for (int col = 0; col < static_cast<int>(rows_[0].size()); ++col)
            for (int row = 0; row < height; ++row)
                if (rows_[row][col] == 'S') {
                    sx = col + 1;
                    sy = height - row;
                }
        for (int bound = 1; bound <= limit; ++bound) {
            landed_.clear();
            if (Reaches(sx, sy, 0, 0, bound))
                return bound;
        }
        return -1;
    }

private:
    char At(int x, int y) const
    {
        const int height = static_cast<int>(rows_.size());
        if (x < 1 || y < 1 || x > static_cast<int>(rows_[0].size()) || y > height)
            return 'X';
        return rows_[height - y][x - 1];
    }

    bool Reaches(int x, int y, int vx, int vy, int movesLeft)
    {
        for (int ax = -1; ax <= 1; ++ax) {
            for (int ay = -1; ay <= 1; ++ay) {
                const int nvx = vx + ax;
                const int nvy = vy + ay;
                const int nx = x + nvx;
                const int ny = y + nvy;
                const char c = At(nx, ny);
                if (c == 'C')
                    return true;
                if (movesLeft == 1 || (c != '.' && c != ':') || landed_.count({nx, ny}))
                    continue;
                landed_.insert({nx, ny});
                if (Reaches(nx, ny, nvx, nvy, movesLeft - 1))
                    return true;
                landed_.erase({nx, ny});
            }
        }
        return false;
    }

    Rows rows_;
    std::set<std::pair<int, int>> landed_;
};

std::string LogOf(const std::vector<route::Acceleration>& route)
{
    std::vector<std::string> lines;
    for (const route::Acceleration a : route)
        lines.push_back(car::DriveLogLine(a.x, a.y));
    return testing_support::CrLfLines(lines);
}

// Plans the map and checks the answer against `expected` (-1: no route), and the route against the log
// check.
void ExpectPlan(const Rows& rows, int expected, const route::PlanOptions& options)
{
    const map::Grid grid = GridOfRows(rows);
    const route::Track track(grid);
    const route::PlanResult plan = route::Plan(track, options);
    if (expected < 0) {
        EXPECT_EQ(plan.outcome, route::PlanOutcome::NoRoute);
        return;
    }
    ASSERT_EQ(plan.outcome, route::PlanOutcome::Route);
    EXPECT_EQ(static_cast<int>(plan.route.size()), expected);
    EXPECT_LE(plan.lowerBound, expected);
    const auto check = route::CheckLog(track, LogOf(plan.route));
    EXPECT_TRUE(check.Valid()) << "fault " << static_cast<int>(check.fault) << " at line " << check.lines;
    EXPECT_EQ(check.goalAtLine, plan.route.size());
    EXPECT_EQ(check.stops, 0u);
}

// Plans the map and checks the answer against the brute force; returns the fewest moves, -1 for none.
// Both searches of the planner are tried.
int ExpectFewestMoves(const Rows& rows, int limit)
{
    const int expected = BruteForce(rows).FewestMoves(limit);
    for (const bool layers : {true, false}) {
        SCOPED_TRACE(layers ? "layer by layer" : "best first");
        route::PlanOptions options;
        options.layersForSmallMaps = layers;
        ExpectPlan(rows, expected, options);
    }
    return expected;
}

struct KnownMap {
    const char* name;
    Rows rows;
    int fewest; // -1: no route
};

class KnownMaps : public testing::TestWithParam<KnownMap> {};

TEST_P(KnownMaps, PlanTheFewestMovesAndTheBruteForceAgrees)
{
    const KnownMap& known = GetParam();
    const map::Grid grid = GridOfRows(known.rows);
    const route::Track track(grid);
    const route::PlanResult plan = route::Plan(track);
    if (known.fewest < 0)
        EXPECT_EQ(plan.outcome, route::PlanOutcome::NoRoute);
    else
        EXPECT_EQ(static_cast<int>(plan.route.size()), known.fewest);
    ExpectFewestMoves(known.rows, 12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownMaps,
    testing::Values(
        // The window's example takes 4 moves; so does the fewest: 4 columns would need 3 moves at
        // speeds 1, 2, 3 = 6 columns, but the goal is 10 columns away: 1 + 2 + 3 + 4.
        KnownMap{"worked_example", {"XXXXXXXXXXXX", "X..........X", "XS.........C", "X..........X", "XXXXXXXXXXXX"}, 4},
        KnownMap{"goal_next_to_the_start", {"XXXX", "XSCX", "XXXX"}, 1},
        // Speeds 1, 2, 2 cover 5 columns; 1 + 2 = 3 is one short, and 1 + 2 + 3 = 6 overshoots onto a wall.
        KnownMap{"must_not_overshoot", {"XXXXXXXXX", "XS....CXX", "XXXXXXXXX"}, 3},
        // Fast along the corridor, then slow enough to turn down into the shaft.
        KnownMap{"must_slow_down", {"XXXXXXXXXX", "XS.......X", "XXXXXXXX.X", "XXXXXXXX.X", "XXXXXXXXCX"}, 6},
        // Down into the lower room and back up over the full wall.
        KnownMap{"must_turn_back", {"X.....", "C..XX.", "XXXXXX", "XX.S.X", "......"}, 5},
        KnownMap{"walled_off", {"XXXXX", "XSXCX", "XXXXX"}, -1}, KnownMap{"no_goal", {".....", ".S...", "....."}, -1}),
    [](const testing::TestParamInfo<KnownMap>& row) { return std::string(row.param.name); });

// Maps where the fewest moves with landing twice allowed is fewer than the rules allow.
TEST(Planner, ARouteThatWouldLandTwiceOnACellIsNoRoute)
{
    struct Case {
        const char* name;
        Rows rows;
        int lowerBound;
        int fewest;
    };
    const Case cases[] = {
        {"turn_in_a_dead_end", {"X.XS", "X..X", ".XX.", ".X.C", "..X."}, 4, 7},
        {"over_the_wall_and_back", {"X.....", "C..XX.", "XXXXXX", "XX.S.X", "......"}, 4, 5},
        {"corner", {"XX..", ".C..", "...X", "XXX.", "S..X"}, 6, 7},
        // The only way on from the start's one free neighbour lands on it again: no route at all.
        {"only_back_to_where_it_was", {"...", "XC.", "X..", ".XX", "XSX"}, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const map::Grid grid = GridOfRows(c.rows);
        const route::Track track(grid);
        const route::PlanResult plan = route::Plan(track);
        EXPECT_EQ(plan.lowerBound, c.lowerBound);
        EXPECT_TRUE(plan.exactSearch);
        if (c.fewest < 0) {
            EXPECT_EQ(plan.outcome, route::PlanOutcome::NoRoute);
        } else {
            ASSERT_EQ(plan.outcome, route::PlanOutcome::Route);
            EXPECT_EQ(static_cast<int>(plan.route.size()), c.fewest);
        }
        ExpectFewestMoves(c.rows, 14);
    }
}

TEST(Planner, AgreesWithTheBruteForceOnRandomSmallMaps)
{
    std::mt19937 random(20261222);
    const char cells[] = "XX....:";
    int withRoute = 0;
    int longest = 0;
    for (int i = 0; i < 400; ++i) {
        const int width = 3 + static_cast<int>(random() % 4);
        const int height = 2 + static_cast<int>(random() % 4);
        Rows rows(height, std::string(width, '.'));
        for (std::string& row : rows)
            for (char& c : row)
                c = cells[random() % (sizeof cells - 1)];
        const auto start = random() % (width * height);
        auto goal = random() % (width * height - 1);
        goal += goal >= start ? 1 : 0;
        rows[start / width][start % width] = 'S';
        rows[goal / width][goal % width] = 'C';
        SCOPED_TRACE(testing::PrintToString(rows));
        const int fewest = ExpectFewestMoves(rows, width * height);
        withRoute += fewest > 0 ? 1 : 0;
        longest = std::max(longest, fewest);
    }
    // The sample is worth something only if it holds routes, long ones among them.
    EXPECT_GT(withRoute, 200);
    EXPECT_GE(longest, 6);
}

TEST(Planner, AMapWithoutStartHasNoRoute)
{
    const map::Grid grid = GridOf({"..C"});
    EXPECT_EQ(route::Plan(route::Track(grid)).outcome, route::PlanOutcome::NoStart);
}

TEST(Planner, StopsRatherThanPassTheMemoryBudget)
{
    const map::Grid grid = testing_support::WorkedExampleGrid();
    route::PlanOptions options;
    options.memoryBudget = 1024;
    const route::PlanResult plan = route::Plan(route::Track(grid), options);
    EXPECT_EQ(plan.outcome, route::PlanOutcome::OverBudget);
    EXPECT_TRUE(plan.route.empty());
}

TEST(Planner, AnOpenFieldOfTheLargestWidthIsCrossedAtFullSpeed)
{
    // 4095 columns from the start to the goal: speeds 1 .. 90 cover 4095 exactly. Three rows make a
    // field whose bound from the walls is worked out whole; 255 rows one where it is cut short.
    for (const int height : {3, 255}) {
        SCOPED_TRACE(height);
        Rows rows(height, std::string(4096, '.'));
        rows[height / 2].front() = 'S';
        rows[height / 2].back() = 'C';
        const map::Grid grid = GridOfRows(rows);
        const route::Track track(grid);
        const route::PlanResult plan = route::Plan(track);
        ASSERT_EQ(plan.outcome, route::PlanOutcome::Route);
        EXPECT_EQ(plan.route.size(), 90u);
        EXPECT_TRUE(route::CheckLog(track, LogOf(plan.route)).Valid());
    }
}

TEST(Planner, ReportsProgressOnALongSearch)
{
    Rows rows(255, std::string(4096, '.'));
    rows[127].front() = 'S';
    rows[127].back() = 'C';
    const map::Grid grid = GridOfRows(rows);
    route::PlanOptions options;
    std::vector<route::PlanProgress> seen;
    options.progress = [&seen](const route::PlanProgress& progress) { seen.push_back(progress); };
    ASSERT_EQ(route::Plan(route::Track(grid), options).outcome, route::PlanOutcome::Route);
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].settled, seen[i - 1].settled);
        EXPECT_GE(seen[i].bound, seen[i - 1].bound);
    }
    EXPECT_LE(seen.back().bound, 90);
}

} // namespace
