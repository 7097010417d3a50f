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

// Which of the collision predictor's stops a route may take: none, those where the map alone boxes the
// vehicle in, or also those where its own landings do.
enum class Stops { None, Static, All };

// The rules read straight off the rows, independent of route/: breadth first over (position, velocity,
// cells landed on), a stop taking no move. Returns the fewest moves, or -1 when no route exists. Only
// for maps of a few dozen free cells.
class BruteForce {
public:
    explicit BruteForce(Rows rows) : rows_(std::move(rows)) {}

    int FewestMoves(Stops stops) const
    {
        const int height = static_cast<int>(rows_.size());
        std::vector<Node> layer;
        for (int col = 0; col < static_cast<int>(rows_[0].size()); ++col)
            for (int row = 0; row < height; ++row)
                if (rows_[row][col] == 'S')
                    layer = {Node{col + 1, height - row, 0, 0, {}}};
        // A move lands on a cell not landed on before, so a node's layer is the number of its landings.
        for (int moves = 0; !layer.empty(); ++moves) {
            std::set<Node> seen(layer.begin(), layer.end());
            for (std::size_t i = 0; i < layer.size(); ++i) {
                Node stopped = layer[i];
                if ((stopped.vx != 0 || stopped.vy != 0) && Stopped(stopped, stops)) {
                    stopped.vx = 0;
                    stopped.vy = 0;
                    if (seen.insert(stopped).second)
                        layer.push_back(stopped);
                }
            }
            std::vector<Node> next;
            for (const Node& n : layer) {
                for (int ax = -1; ax <= 1; ++ax) {
                    for (int ay = -1; ay <= 1; ++ay) {
                        Node moved{n.x + n.vx + ax, n.y + n.vy + ay, n.vx + ax, n.vy + ay, n.landed};
                        const char c = At(moved.x, moved.y);
                        if (c == 'C')
                            return moves + 1;
                        if ((c != '.' && c != ':') || n.landed.count({moved.x, moved.y}))
                            continue;
                        moved.landed.insert({moved.x, moved.y});
                        if (seen.insert(moved).second)
                            next.push_back(std::move(moved));
                    }
                }
            }
            layer = std::move(next);
        }
        return -1;
    }

private:
    struct Node {
        int x, y, vx, vy;
        std::set<std::pair<int, int>> landed;
        auto operator<=>(const Node&) const = default;
    };

    char At(int x, int y) const
    {
        const int height = static_cast<int>(rows_.size());
        if (x < 1 || y < 1 || x > static_cast<int>(rows_[0].size()) || y > height)
            return 'X';
        return rows_[height - y][x - 1];
    }

    // All nine cells a move could land on are blocked, and the stops allowed include this one.
    bool Stopped(const Node& n, Stops stops) const
    {
        bool byOwnLandings = false;
        for (int ax = -1; ax <= 1; ++ax) {
            for (int ay = -1; ay <= 1; ++ay) {
                const int x = n.x + n.vx + ax;
                const int y = n.y + n.vy + ay;
                const char c = At(x, y);
                if (c == 'X' || c == 'S' || c == 'A')
                    continue;
                if (!n.landed.count({x, y}))
                    return false;
                byOwnLandings = true;
            }
        }
        return stops == Stops::All || (stops == Stops::Static && !byOwnLandings);
    }

    Rows rows_;
};

std::string LogOf(const std::vector<route::Acceleration>& route)
{
    std::vector<std::string> lines;
    for (const route::Acceleration a : route)
        lines.push_back(car::DriveLogLine(a.x, a.y));
    return testing_support::CrLfLines(lines);
}

// What the planner may answer on a map: at least the fewest moves of any route, and at most the fewest
// of a route whose stops are all ones the map alone forces (-1: no such route).
struct Fewest {
    int withAnyStop;
    int withStaticStops;
};

Fewest FewestOf(const Rows& rows)
{
    const BruteForce brute(rows);
    return {brute.FewestMoves(Stops::All), brute.FewestMoves(Stops::Static)};
}

// Plans the map, checks the answer against `fewest` and the route against the log check.
route::PlanResult ExpectPlan(const Rows& rows, Fewest fewest, const route::PlanOptions& options)
{
    const map::Grid grid = GridOfRows(rows);
    const route::Track track(grid);
    const route::PlanResult plan = route::Plan(track, options);
    if (fewest.withAnyStop < 0) {
        EXPECT_EQ(plan.outcome, route::PlanOutcome::NoRoute);
        return plan;
    }
    if (fewest.withStaticStops < 0 && plan.outcome == route::PlanOutcome::NoRoute)
        return plan; // only a route that boxes itself in reaches the goal, and the planner need not see it
    EXPECT_EQ(plan.outcome, route::PlanOutcome::Route);
    EXPECT_GE(plan.moves, fewest.withAnyStop);
    if (fewest.withStaticStops >= 0) {
        EXPECT_LE(plan.moves, fewest.withStaticStops);
        EXPECT_LE(plan.lowerBound, fewest.withStaticStops);
    }
    EXPECT_EQ(plan.route.size(), static_cast<std::size_t>(plan.moves + plan.stops));
    const auto check = route::CheckLog(track, LogOf(plan.route));
    EXPECT_TRUE(check.Valid()) << "fault " << static_cast<int>(check.fault) << " at line " << check.lines;
    EXPECT_EQ(check.goalAtLine, plan.route.size());
    EXPECT_EQ(check.moves, static_cast<std::size_t>(plan.moves));
    EXPECT_EQ(check.stops, static_cast<std::size_t>(plan.stops));
    return plan;
}

// Plans the map with both first searches of the planner and checks them against the brute force and
// against each other.
Fewest ExpectFewestMoves(const Rows& rows)
{
    const Fewest fewest = FewestOf(rows);
    route::PlanOptions options;
    options.layersForSmallMaps = true;
    const route::PlanResult layered = ExpectPlan(rows, fewest, options);
    options.layersForSmallMaps = false;
    const route::PlanResult bestFirst = ExpectPlan(rows, fewest, options);
    EXPECT_EQ(layered.outcome, bestFirst.outcome);
    EXPECT_EQ(layered.moves, bestFirst.moves);
    EXPECT_EQ(layered.lowerBound, bestFirst.lowerBound);
    return fewest;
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
        EXPECT_EQ(plan.moves, known.fewest);
    ExpectFewestMoves(known.rows);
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
        // Fast along the corridor, a stop against the far wall, down the shaft; slowing down to turn
        // without the stop takes 6.
        KnownMap{"must_slow_down", {"XXXXXXXXXX", "XS.......X", "XXXXXXXX.X", "XXXXXXXX.X", "XXXXXXXXCX"}, 5},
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
        // A stop beyond the bottom edge turns the vehicle round in the dead end.
        {"turn_in_a_dead_end", {"X.XS", "X..X", ".XX.", ".X.C", "..X."}, 4, 4},
        {"over_the_wall_and_back", {"X.....", "C..XX.", "XXXXXX", "XX.S.X", "......"}, 4, 5},
        // The route of the lower bound lands twice; the shortest that does not stops beyond the edge.
        {"stop_after_the_lower_bound", {":.XC", "X..X", "X.XS"}, 3, 4},
        // The only ways on land on a cell again: no route at all.
        {"only_back_to_where_it_was", {":XS", "::X", ".XC"}, 3, -1},
        // The start's one free neighbour leads only back to it; stops against its own landings turn the
        // vehicle round, which only the exact search sees.
        {"boxed_in_by_its_own_landings", {"...", "XC.", "X..", ".XX", "XSX"}, 4, 4},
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
            EXPECT_EQ(plan.moves, c.fewest);
        }
        ExpectFewestMoves(c.rows);
    }
}

// An L-shaped corridor: along the bottom at speed, a stop against the map's right edge, then up.
const Rows LCorridor = {
    "XXXXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXXCX", "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X",
    "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X",
    "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X", "XXXXXXXXXXXXXXXXXXXX.X", "XS...................X",
    "XXXXXXXXXXXXXXXXXXXXXX",
};

Rows WithColumnsOnTheRight(Rows rows, const std::string& columns)
{
    for (std::string& row : rows)
        row += columns;
    return rows;
}

// A stop is no move: a route may brake by driving at a wall or beyond the map's edge, but only where
// all nine cells are blocked, and the planner takes it only where it saves moves.
TEST(Planner, StopsWhereTheMapBoxesTheVehicleInWhenThatSavesMoves)
{
    struct Case {
        const char* name;
        Rows rows;
        int withoutStops; // the fewest moves of a route that never stops
        int fewest;
        int stops; // the planned route's
    };
    const Case cases[] = {
        {"l_corridor", LCorridor, 11, 10, 1},
        // Spaces beyond the right wall are no path, yet they keep the predictor quiet: no stop there.
        {"l_corridor_before_spaces", WithColumnsOnTheRight(LCorridor, "      "), 11, 11, 0},
        // A wall column beyond the edge blocks as the outside does.
        {"l_corridor_before_walls", WithColumnsOnTheRight(LCorridor, "XXX"), 11, 10, 1},
        // Without a stop only a route of 7 moves keeps from landing twice.
        {"corner", {"XX..", ".C..", "...X", "XXX.", "S..X"}, 7, 4, 1},

        // The fastest route to the goal brakes on its own; any stop would only cost moves.
        {"worked_example", {"XXXXXXXXXXXX", "X..........X", "XS.........C", "X..........X", "XXXXXXXXXXXX"}, 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BruteForce(c.rows).FewestMoves(Stops::None), c.withoutStops);
        const Fewest fewest = ExpectFewestMoves(c.rows);
        EXPECT_EQ(fewest.withStaticStops, c.fewest);
        const map::Grid grid = GridOfRows(c.rows);
        const route::PlanResult plan = route::Plan(route::Track(grid));
        ASSERT_EQ(plan.outcome, route::PlanOutcome::Route);
        EXPECT_EQ(plan.moves, c.fewest);
        EXPECT_EQ(plan.stops, c.stops);
        EXPECT_EQ(plan.lowerBound, c.fewest);
    }
}

TEST(Planner, AgreesWithTheBruteForceOnRandomSmallMaps)
{
    std::mt19937 random(20261222);
    const char cells[] = "XX....:";
    int withRoute = 0;
    int longest = 0;
    int oraclesDiffer = 0; // maps where a stop against the route's own landings saves moves or finds one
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
        const Fewest fewest = ExpectFewestMoves(rows);
        withRoute += fewest.withAnyStop > 0 ? 1 : 0;
        longest = std::max(longest, fewest.withAnyStop);
        oraclesDiffer += fewest.withAnyStop != fewest.withStaticStops ? 1 : 0;
    }
    RecordProperty("oracles_differ", oraclesDiffer);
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
        EXPECT_EQ(plan.moves, 90);
        EXPECT_EQ(plan.stops, 0);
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
