#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "car/DriveLog.h"
#include "route/FirstSearch.h"
#include "route/LandingWave.h"
#include "route/LogCheck.h"
#include "route/LowerBounds.h"
#include "route/Planner.h"

namespace {

using testing_support::GridOf;
using Rows = std::vector<std::string>;

map::Grid GridOfRows(const Rows& rows)
{
    return GridOf(std::vector<std::string_view>(rows.begin(), rows.end()));
}

// The fewest lines of a route, and among those the fewest stops; lines -1: no route.
struct Fewest {
    int lines;
    int stops;
    friend bool operator==(const Fewest&, const Fewest&) = default;
};

// The rules read straight off the rows, independent of route/: breadth first over (position, velocity,
// cells landed on), line by line, a move or a stop one line each. Only for maps of a few dozen cells.
class BruteForce {
public:
    explicit BruteForce(Rows rows) : rows_(std::move(rows)) {}

    // From `from` (position, velocity), or at rest on the last "S" the locator finds.
    Fewest Solve(std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> from = {}) const
    {
        const int height = static_cast<int>(rows_.size());
        Node origin{};
        bool found = false;
        for (int col = 0; col < static_cast<int>(rows_[0].size()); ++col)
            for (int row = 0; row < height; ++row)
                if (rows_[row][col] == 'S') {
                    origin = Node{col + 1, height - row, 0, 0, {}};
                    found = true;
                }
        if (from) {
            origin = Node{from->first.first, from->first.second, from->second.first, from->second.second, {}};
            found = true;
        }
        if (!found)
            return {-1, 0};
        std::map<Node, int> layer{{origin, 0}}; // node -> fewest stops
        std::set<Node> seen{origin};
        for (int lines = 1; !layer.empty(); ++lines) {
            int goalStops = -1;
            std::map<Node, int> next;
            const auto reach = [&](Node node, int stops) {
                if (seen.count(node))
                    return;
                auto [it, fresh] = next.emplace(std::move(node), stops);
                if (!fresh)
                    it->second = std::min(it->second, stops);
            };
            for (const auto& [n, stops] : layer) {
                if (BoxedIn(n)) {
                    if (n.vx != 0 || n.vy != 0)
                        reach(Node{n.x, n.y, 0, 0, n.landed}, stops + 1);
                    continue;
                }
                for (int ax = -1; ax <= 1; ++ax) {
                    for (int ay = -1; ay <= 1; ++ay) {
                        Node moved{n.x + n.vx + ax, n.y + n.vy + ay, n.vx + ax, n.vy + ay, n.landed};
                        const char c = At(moved.x, moved.y);
                        if (c == 'C') {
                            goalStops = goalStops < 0 ? stops : std::min(goalStops, stops);
                            continue;
                        }
                        if ((c != '.' && c != ':') || n.landed.count({moved.x, moved.y}))
                            continue;
                        moved.landed.insert({moved.x, moved.y});
                        reach(std::move(moved), stops);
                    }
                }
            }
            if (goalStops >= 0)
                return {lines, goalStops};
            for (const auto& [n, stops] : next)
                seen.insert(n);
            layer = std::move(next);
        }
        return {-1, 0};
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

    bool BoxedIn(const Node& n) const
    {
        for (int ax = -1; ax <= 1; ++ax) {
            for (int ay = -1; ay <= 1; ++ay) {
                const int x = n.x + n.vx + ax;
                const int y = n.y + n.vy + ay;
                const char c = At(x, y);
                if (c != 'X' && c != 'S' && c != 'A' && !n.landed.count({x, y}))
                    return false;
            }
        }
        return true;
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

// What the planner's searches need beside the track, from `origin`, with a budget to spare.
struct SearchParts {
    SearchParts(const route::Track& track, const route::Origin& from)
        : origin(from), space(track.Width(), track.Height(), {static_cast<int>(from.vx), static_cast<int>(from.vy)}),
          stops(track, budget), bound(track, space, origin, budget)
    {
    }
    explicit SearchParts(const route::Track& track) : SearchParts(track, {track.Start()->x, track.Start()->y, 0, 0}) {}

    route::PlanBudget budget{std::size_t{1} << 30, std::chrono::seconds(60), nullptr};
    route::Origin origin;
    route::StateSpace space;
    route::StopTest stops;
    route::LowerBound bound;
};

// Plans the map, checks the answer against the brute force and the route against the log check.
route::PlanResult ExpectFewest(const Rows& rows, const route::PlanOptions& options = {})
{
    const map::Grid grid = GridOfRows(rows);
    const route::Track track(grid);
    const route::PlanResult plan = route::Plan(track, options);
    std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> from;
    if (options.from)
        from = {{options.from->position.x, options.from->position.y},
                {options.from->velocity.x, options.from->velocity.y}};
    const Fewest fewest = BruteForce(rows).Solve(from);
    if (fewest.lines < 0) {
        EXPECT_EQ(plan.outcome, route::PlanOutcome::NoRoute);
        return plan;
    }
    EXPECT_EQ(plan.outcome, route::PlanOutcome::Route);
    EXPECT_EQ((Fewest{plan.lines, plan.stops}), fewest) << testing::PrintToString(plan);
    EXPECT_EQ(plan.lowerBound, plan.lines);
    EXPECT_EQ(plan.route.size(), static_cast<std::size_t>(plan.lines));
    EXPECT_EQ(plan.lines, plan.moves + plan.stops);
    if (!options.from) {
        const auto check = route::CheckLog(track, LogOf(plan.route));
        EXPECT_TRUE(check.Valid()) << "fault " << static_cast<int>(check.fault) << " at line " << check.lines;
        EXPECT_EQ(check.goalAtLine, plan.route.size());
        EXPECT_EQ(check.stops, static_cast<std::size_t>(plan.stops));
    }
    return plan;
}

Rows WithColumnsOnTheRight(Rows rows, const std::string& columns)
{
    for (std::string& row : rows)
        row += columns;
    return rows;
}

Rows WorkedExampleRows()
{
    return testing_support::RowsOf(testing_support::WorkedExampleGrid());
}

struct KnownMap {
    const char* name;
    Rows rows;
    int lines; // -1: no route
    int stops;
};

class KnownMaps : public testing::TestWithParam<KnownMap> {};

TEST_P(KnownMaps, PlanTheFewestLinesAsTheBruteForceDoes)
{
    const KnownMap& known = GetParam();
    const route::PlanResult plan = ExpectFewest(known.rows);
    if (known.lines < 0) {
        EXPECT_EQ(plan.outcome, route::PlanOutcome::NoRoute);
    } else {
        EXPECT_EQ(plan.lines, known.lines);
        EXPECT_EQ(plan.stops, known.stops);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownMaps,
    testing::Values(
        // 1 + 2 + 3 + 4 columns: the window's own four moves are the fewest.
        KnownMap{"worked_example", WorkedExampleRows(), 4, 0},
        KnownMap{"goal_next_to_the_start", {"XXXX", "XSCX", "XXXX"}, 1, 0},
        // Speeds 1, 2, 2 cover 5 columns; 1 + 2 + 3 = 6 overshoots onto a wall.
        KnownMap{"must_not_overshoot", {"XXXXXXXXX", "XS....CXX", "XXXXXXXXX"}, 3, 0},
        // Braking by a stop against the far wall costs a line as braking by moves does.
        KnownMap{"must_slow_down", {"XXXXXXXXXX", "XS.......X", "XXXXXXXX.X", "XXXXXXXX.X", "XXXXXXXXCX"}, 6, 0},
        // Down into the lower room and back up over the full wall, without landing twice.
        KnownMap{"over_the_wall_and_back", {"X.....", "C..XX.", "XXXXXX", "XX.S.X", "......"}, 5, 0},
        // A stop against the map's right edge turns the corner in as few lines as braking does.
        KnownMap{"l_corridor", testing_support::LCorridorRows(), 11, 0},
        // Spaces beyond the right wall are no path, yet they keep the predictor quiet: no stop there.
        KnownMap{"l_corridor_before_spaces", WithColumnsOnTheRight(testing_support::LCorridorRows(), "      "), 11, 0},
        KnownMap{"l_corridor_before_walls", WithColumnsOnTheRight(testing_support::LCorridorRows(), "XXX"), 11, 0},
        // A stop beyond the bottom edge turns the vehicle round in the dead end.
        KnownMap{"turn_in_a_dead_end", {"X.XS", "X..X", ".XX.", ".X.C", "..X."}, 5, 1},
        // The only ways on land on a cell again: no route at all.
        KnownMap{"only_back_to_where_it_was", {":XS", "::X", ".XC"}, -1, 0},
        // The start's one free neighbour leads only back to it; a stop against its own landings turns the
        // vehicle round.
        KnownMap{"boxed_in_by_its_own_landings", {"...", "XC.", "X..", ".XX", "XSX"}, 4, 1},
        KnownMap{"walled_off", {"XXXXX", "XSXCX", "XXXXX"}, -1, 0},
        KnownMap{"no_goal", {".....", ".S...", "....."}, -1, 0}),
    [](const testing::TestParamInfo<KnownMap>& row) { return std::string(row.param.name); });

// Small maps of the kinds where a search that lets a route land twice goes wrong: rooms whose one way
// in is forced, hairpins that stop against the vehicle's own cell, and plain random fields.
Rows RandomMap(std::mt19937& random, int kind)
{
    const int width = 3 + static_cast<int>(random() % 5);
    const int height = 2 + static_cast<int>(random() % 4);
    const char* cells = kind == 0 ? "XX....:" : "XXX...";
    Rows rows(height, std::string(width, '.'));
    for (std::string& row : rows)
        for (char& c : row)
            c = cells[random() % std::char_traits<char>::length(cells)];
    const auto start = random() % (width * height);
    auto goal = random() % (width * height - 1);
    goal += goal >= start ? 1 : 0;
    rows[start / width][start % width] = 'S';
    rows[goal / width][goal % width] = 'C';
    if (kind == 1) {
        // A one-cell-wide hairpin beside the start, so that turning round means stopping against it.
        const int col = static_cast<int>(start % width);
        for (std::string& row : rows)
            if (row[col] != 'S' && row[col] != 'C' && random() % 2 == 0)
                row[col] = '.';
    }
    if (kind == 2) {
        // A room cut off from the goal by a wall column, entered only through one gap.
        const int wall = 1 + static_cast<int>(random() % (width - 1));
        const int gap = static_cast<int>(random() % height);
        for (int row = 0; row < height; ++row)
            if (rows[row][wall] != 'S' && rows[row][wall] != 'C')
                rows[row][wall] = row == gap ? '.' : 'X';
    }
    return rows;
}

TEST(Planner, EqualsTheBruteForceOnRandomSmallMaps)
{
    std::mt19937 random(20261225);
    int withRoute = 0;
    int withStops = 0;
    for (int i = 0; i < 600; ++i) {
        const Rows rows = RandomMap(random, i % 3);
        SCOPED_TRACE(testing::PrintToString(rows));
        const route::PlanResult plan = ExpectFewest(rows);
        withRoute += plan.outcome == route::PlanOutcome::Route ? 1 : 0;
        withStops += plan.stops > 0 ? 1 : 0;
    }
    // The sample is worth something only if it holds routes, and routes that stop among them.
    EXPECT_GT(withRoute, 250);
    EXPECT_GT(withStops, 10);
}

TEST(Planner, EqualsTheBruteForceFromRandomPresentStates)
{
    std::mt19937 random(20261226);
    int withRoute = 0;
    for (int i = 0; i < 300; ++i) {
        const Rows rows = RandomMap(random, i % 3);
        const int width = static_cast<int>(rows[0].size());
        const int height = static_cast<int>(rows.size());
        // Anywhere on the map or the border around it, moving at up to two cells a move.
        const auto within = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
        route::PlanOptions options;
        options.from = route::PlanFrom{{within(0, width + 1), within(0, height + 1)}, {within(-2, 2), within(-2, 2)}};
        SCOPED_TRACE(testing::PrintToString(rows) + " from " + testing::PrintToString(options.from->position) + " at " +
                     testing::PrintToString(options.from->velocity));
        withRoute += ExpectFewest(rows, options).outcome == route::PlanOutcome::Route ? 1 : 0;
    }
    EXPECT_GT(withRoute, 100);
}

// The landing wave's verdict on a route to beat, from `origin`.
route::WaveVerdict WaveOn(const route::Track& track, const route::Origin& origin, int lines, int stops)
{
    SearchParts parts(track, origin);
    route::LandingWave wave(track, parts.space, parts.bound, parts.stops, parts.budget);
    return wave.Beats(origin, lines, stops, std::size_t{1} << 20);
}

// The wave rules out only what the brute force rules out: a route of one line more than the fewest, or of
// as many with one stop more, is beaten, and never by more than the fewest lines. It proves most fewest
// routes the fewest, from the start and from random present states.
TEST(LandingWave, RulesOutOnlyWhatTheBruteForceRulesOut)
{
    std::mt19937 random(20261228);
    // Two whose fewest routes stop against cells they landed on several lines before, not their own: a
    // wave that asked for more lines back than a drive needs would rule those routes out. In the third the
    // fewest route reaches a state with a stop a line sooner than other drives reach it without one: a
    // wave that let those stand for it would count a line too many.
    std::vector<Rows> maps = {{"X.X.", ".X.X", "XSXC"},
                              {"X.XX.X.XXX", "XXXXX.XX.X", "S..XX.X...", "X..XXCX.X."},
                              {"XXXXX.XX", "XX.....X", "SX..XXXX", ".XXX..XC", "X.XXX.XX", "X.XXX..."}};
    const std::size_t fixtures = maps.size();
    for (int i = 0; i < 600; ++i)
        maps.push_back(RandomMap(random, i % 3));
    int withRoute = 0;
    int proven = 0;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const Rows& rows = maps[i];
        const route::Track track(GridOfRows(rows));
        std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> from;
        if (i >= fixtures && i % 2 == 1) {
            const auto within = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
            from = {{within(0, track.Width() + 1), within(0, track.Height() + 1)}, {within(-2, 2), within(-2, 2)}};
        } else if (!track.Start()) {
            continue;
        }
        const route::Origin origin =
            from ? route::Origin{from->first.first, from->first.second, from->second.first, from->second.second}
                 : route::Origin{track.Start()->x, track.Start()->y, 0, 0};
        SCOPED_TRACE(testing::PrintToString(rows) + " from " + testing::PrintToString(from));
        const Fewest fewest = BruteForce(rows).Solve(from);
        if (fewest.lines < 0)
            continue;
        ++withRoute;
        for (const Fewest toBeat : {Fewest{fewest.lines + 1, 0}, Fewest{fewest.lines, fewest.stops + 1}}) {
            const route::WaveVerdict verdict = WaveOn(track, origin, toBeat.lines, toBeat.stops);
            EXPECT_FALSE(verdict.noneBeats) << "to beat " << toBeat.lines << " lines, " << toBeat.stops << " stops";
            EXPECT_LE(verdict.atLeast, fewest.lines);
        }
        proven += WaveOn(track, origin, fewest.lines, fewest.stops).noneBeats ? 1 : 0;
    }
    EXPECT_GT(withRoute, 250);
    // Where the wave proves little, the exact search is left with the whole proof.
    EXPECT_GT(proven, withRoute * 3 / 4);
}

TEST(Planner, PlansFromThePresentStateOfADrive)
{
    const Rows rows = WorkedExampleRows();
    struct Case {
        const char* name;
        map::MapPoint position, velocity;
    };
    const Case cases[] = {
        {"after_the_first_move", {3, 4}, {1, 1}},
        {"fast_towards_the_wall", {4, 3}, {3, 0}},
        {"moving_away_from_the_goal", {9, 3}, {-2, 1}},
        // Before any start is located the vehicle stands at (0, 0), beyond the map's corner.
        {"beyond_the_corner", {0, 0}, {0, 0}},
        {"too_fast_for_the_map", {-20, 3}, {22, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        route::PlanOptions options;
        options.from = route::PlanFrom{c.position, c.velocity};
        ExpectFewest(rows, options);
    }
}

TEST(Planner, AMapWithoutStartHasNoRoute)
{
    const map::Grid grid = GridOf({"..C"});
    EXPECT_EQ(route::Plan(route::Track(grid)).outcome, route::PlanOutcome::NoStart);
}

TEST(Planner, ATrapWithoutAWayOutHasNoRoute)
{
    struct Case {
        int roomWidth, wallThickness;
    };
    for (const Case c : {Case{4, 1}, Case{5, 1}, Case{6, 1}, Case{6, 2}, Case{8, 2}, Case{10, 3}}) {
        SCOPED_TRACE(testing::PrintToString(std::pair(c.roomWidth, c.wallThickness)));
        const map::Grid grid = GridOfRows(testing_support::TrapRows(c.roomWidth, c.wallThickness));
        const route::PlanResult plan = route::Plan(route::Track(grid));
        EXPECT_EQ(plan.outcome, route::PlanOutcome::NoRoute) << testing::PrintToString(plan);
        EXPECT_TRUE(plan.exactSearch);
    }
}

// A large map runs both first searches at once; walls round a small map must not change its answer.
TEST(Planner, AnswersAsOnTheSmallMapWhenWallsMakeItLarge)
{
    for (const Rows& small : {Rows{"XXXXXXXXXX", "XS.......X", "XXXXXXXX.X", "XXXXXXXX.X", "XXXXXXXXCX"},
                              testing_support::LCorridorRows(), testing_support::TrapRows(4, 1)}) {
        SCOPED_TRACE(testing::PrintToString(small));
        Rows large(255, std::string(300, 'X'));
        for (std::size_t row = 0; row < small.size(); ++row)
            large[row + 100].replace(100, small[row].size(), small[row]);
        const route::PlanResult expected = route::Plan(route::Track(GridOfRows(small)));
        const route::PlanResult plan = route::Plan(route::Track(GridOfRows(large)));
        EXPECT_EQ(plan.outcome, expected.outcome);
        EXPECT_EQ(plan.route, expected.route);
    }
}

TEST(Planner, EndsAtEitherBudgetAndSaysWhatItProved)
{
    Rows rows(255, std::string(4096, '.'));
    rows[127].front() = 'S';
    rows[127].back() = 'C';
    const map::Grid grid = GridOfRows(rows);
    const route::Track track(grid);
    {
        route::PlanOptions options;
        options.memoryBudget = 1024;
        const route::PlanResult plan = route::Plan(track, options);
        EXPECT_EQ(plan.outcome, route::PlanOutcome::OverBudget);
        EXPECT_EQ(plan.exceeded, route::Budget::Memory);
        EXPECT_TRUE(plan.route.empty());
    }
    {
        route::PlanOptions options;
        options.timeBudget = std::chrono::milliseconds(0);
        const route::PlanResult plan = route::Plan(track, options);
        EXPECT_EQ(plan.outcome, route::PlanOutcome::OverBudget);
        EXPECT_EQ(plan.exceeded, route::Budget::Time);
        EXPECT_LE(plan.lowerBound, 90);
    }
    {
        const std::atomic<bool> cancel{true};
        route::PlanOptions options;
        options.cancel = &cancel;
        const route::PlanResult plan = route::Plan(track, options);
        EXPECT_EQ(plan.outcome, route::PlanOutcome::Cancelled);
        EXPECT_EQ(plan.exceeded, route::Budget::None);
    }
}

// A maze whose passages make a fast drive overshoot its turns: the loose reading's stops leave its bound
// lines short of the tight route, a gap the exact search takes minutes to close and the landing wave
// closes at once.
TEST(Planner, ProvesTheFewestLinesWhereTheLooseStopsFallShort)
{
    const map::Grid grid = GridOfRows(testing_support::MazeRows(300, 120, 3, 12, 32));
    const route::Track track(grid);
    route::PlanOptions options;
    options.timeBudget = std::chrono::seconds(60);
    const route::PlanResult plan = route::Plan(track, options);
    ASSERT_EQ(plan.outcome, route::PlanOutcome::Route) << testing::PrintToString(plan);
    EXPECT_TRUE(plan.exactSearch);
    EXPECT_EQ(plan.lines, 180);
    EXPECT_EQ(plan.lowerBound, 180);
    EXPECT_TRUE(route::CheckLog(track, LogOf(plan.route)).Valid());
}

// A budget that ends the exact search still counts the states it tried, beyond those the first searches
// had settled when it set out.
TEST(Planner, ABudgetThatEndsTheExactSearchCountsWhatItTried)
{
    // A maze whose first searches' routes all come back over their own track, so that the exact search
    // has to decide, for far longer than the budget.
    const map::Grid grid = GridOfRows(testing_support::MazeRows(300, 120, 3, 12, 33));
    const route::Track track(grid);
    std::uint64_t reported = 0;
    route::PlanOptions options;
    options.timeBudget = std::chrono::seconds(2);
    options.progress = [&](const route::PlanProgress& progress) { reported = progress.settled; };
    const route::PlanResult plan = route::Plan(track, options);
    ASSERT_EQ(plan.outcome, route::PlanOutcome::OverBudget);
    if (!plan.exactSearch)
        GTEST_SKIP() << "the first searches took the whole budget on this machine";
    EXPECT_GT(plan.settled, reported);
}

// Whatever a memory budget cuts short, what the result says holds: a route it gives keeps the rules,
// and no route has fewer lines than its lower bound.
TEST(Planner, WhatABudgetCutsShortStillHolds)
{
    std::mt19937 random(20261227);
    std::vector<Rows> maps = {WorkedExampleRows(),
                              testing_support::LCorridorRows(),
                              testing_support::TrapRows(4, 1),
                              {"X.....", "C..XX.", "XXXXXX", "XX.S.X", "......"}};
    for (int i = 0; i < 40; ++i)
        maps.push_back(RandomMap(random, i % 3));
    int cutShort = 0;
    int withRouteSoFar = 0;
    for (const Rows& rows : maps) {
        SCOPED_TRACE(testing::PrintToString(rows));
        const map::Grid grid = GridOfRows(rows);
        const route::Track track(grid);
        // The answer without a budget, which the tests above check against the brute force.
        const route::PlanResult whole = route::Plan(track);
        const Fewest fewest{whole.outcome == route::PlanOutcome::Route ? whole.lines : -1, whole.stops};
        for (int share = 1; share < 16; ++share) {
            route::PlanOptions options;
            options.memoryBudget = whole.peakBytes * static_cast<std::size_t>(share) / 16;
            const route::PlanResult plan = route::Plan(track, options);
            if (plan.outcome != route::PlanOutcome::OverBudget) {
                EXPECT_EQ(plan.outcome, whole.outcome);
                EXPECT_EQ(plan.route, whole.route);
                continue;
            }
            ++cutShort;
            EXPECT_EQ(plan.exceeded, route::Budget::Memory);
            if (fewest.lines >= 0) {
                EXPECT_LE(plan.lowerBound, fewest.lines);
            }
            if (!plan.route.empty()) {
                ++withRouteSoFar;
                EXPECT_TRUE(route::CheckLog(track, LogOf(plan.route)).Valid());
                EXPECT_GE(plan.lines, fewest.lines);
            }
        }
    }
    EXPECT_GT(cutShort, 100);
    RecordProperty("with_route_so_far", withRouteSoFar);
}

// The searches that find a route soon on a large map: what they find is a route the rules allow, and no
// shorter than the fewest lines.
TEST(Planner, AGreedySearchFindsARouteTheRulesAllow)
{
    // Corridors two cells wide between walls of three, open at alternate ends.
    Rows rows(20, std::string(61, '.'));
    for (int wall = 0; wall < 12; ++wall)
        for (int x = 2 + wall * 5; x < 5 + wall * 5; ++x)
            for (int y = 0; y < 20; ++y)
                if (wall % 2 == 0 ? y >= 2 : y < 18)
                    rows[y][x] = 'X';
    rows[19][0] = 'S';
    rows[19][60] = 'C';
    const map::Grid grid = GridOfRows(rows);
    const route::Track track(grid);
    const route::PlanResult fewest = route::Plan(track);
    ASSERT_EQ(fewest.outcome, route::PlanOutcome::Route);

    SearchParts parts(track);
    for (const route::FirstSearch::Weights weights :
         {route::FirstSearch::Weights{1, 3}, route::FirstSearch::Weights{1, 2}, route::FirstSearch::Weights{1, 1}}) {
        SCOPED_TRACE(std::to_string(weights.lines) + ":" + std::to_string(weights.bound));
        route::FirstSearch search(track, parts.space, parts.bound, parts.stops, route::StopReading::Tight, parts.budget,
                                  [](int) {});
        const route::FirstRoute found = search.Greedy(parts.origin, weights);
        ASSERT_TRUE(found.found);
        EXPECT_EQ(static_cast<int>(found.route.size()), found.lines);
        const auto check = route::CheckLog(track, LogOf(found.route));
        EXPECT_TRUE(check.Valid()) << "fault " << static_cast<int>(check.fault) << " at line " << check.lines;
        EXPECT_GE(found.lines, fewest.lines);
    }
}

// A search gives back all the memory it took once it is done, its open states' stacks among it: a plan
// runs one search after another on the same budget.
TEST(Planner, ASearchGivesBackAllItTook)
{
    const map::Grid grid = GridOfRows(testing_support::MazeRows(300, 120, 3, 4, 1));
    const route::Track track(grid);
    SearchParts parts(track);
    const std::size_t held = parts.budget.Held();
    for (const bool greedy : {false, true}) {
        SCOPED_TRACE(greedy ? "greedy" : "fewest lines");
        {
            route::FirstSearch search(track, parts.space, parts.bound, parts.stops, route::StopReading::Loose,
                                      parts.budget, [](int) {});
            int reached = 0;
            ASSERT_TRUE((greedy ? search.Greedy(parts.origin, {1, 3}) : search.Run(parts.origin, reached)).found);
            EXPECT_GT(parts.budget.Held(), held);
        }
        EXPECT_EQ(parts.budget.Held(), held);
    }
}

// The tight reading stands for the rules in the searches that look for a route to drive, so it keeps
// clear of the cells the way to a state landed on just before, not only the last two. In mazes whose
// passages make a drive overshoot a turn and come back, that is what keeps their routes to the rules.
TEST(Planner, TheTightSearchesKeepClearOfTheirRecentLandings)
{
    constexpr int Recent = 10; // lines back, between stops
    // Seed 32 gives a maze where the fewest lines with only the last two cells kept clear overshoot a turn.
    for (unsigned seed = 25; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const map::Grid grid = GridOfRows(testing_support::MazeRows(300, 120, 3, 12, seed));
        const route::Track track(grid);
        SearchParts parts(track);
        const route::Origin& origin = parts.origin;
        const route::StopTest& stops = parts.stops;
        for (const bool greedy : {false, true}) {
            SCOPED_TRACE(greedy ? "greedy" : "fewest lines");
            route::FirstSearch search(track, parts.space, parts.bound, stops, route::StopReading::Tight, parts.budget,
                                      [](int) {});
            int reached = 0;
            const route::FirstRoute found = greedy ? search.Greedy(origin, {1, 3}) : search.Run(origin, reached);
            ASSERT_TRUE(found.found);
            // Where each line leaves the vehicle, and whether it stopped there.
            std::vector<std::pair<long long, long long>> at{{origin.x, origin.y}};
            std::vector<bool> stopped{false};
            long long vx = 0;
            long long vy = 0;
            for (const route::Acceleration a : found.route) {
                const route::State here{static_cast<int>(at.back().first), static_cast<int>(at.back().second),
                                        static_cast<int>(vx), static_cast<int>(vy)};
                const bool stop = a == route::Acceleration{0, 0} && stops.Stops(here, route::StopReading::Tight);
                vx = stop ? 0 : vx + a.x;
                vy = stop ? 0 : vy + a.y;
                at.emplace_back(at.back().first + vx, at.back().second + vy);
                stopped.push_back(stop);
            }
            for (std::size_t line = 2; line < at.size(); ++line) {
                if (stopped[line])
                    continue;
                for (std::size_t before = line - 1; before >= 1 && before + Recent >= line; --before) {
                    EXPECT_NE(at[line], at[before]) << "line " << line << " lands where line " << before << " did";
                    if (stopped[before])
                        break;
                }
            }
        }
    }
}

TEST(Planner, AnOpenFieldOfTheLargestWidthIsCrossedAtFullSpeed)
{
    // 4095 columns from the start to the goal: speeds 1 .. 90 cover 4095 exactly.
    for (const int height : {3, 255}) {
        SCOPED_TRACE(height);
        Rows rows(height, std::string(4096, '.'));
        rows[height / 2].front() = 'S';
        rows[height / 2].back() = 'C';
        const map::Grid grid = GridOfRows(rows);
        const route::Track track(grid);
        const route::PlanResult plan = route::Plan(track);
        ASSERT_EQ(plan.outcome, route::PlanOutcome::Route);
        EXPECT_EQ(plan.lines, 90);
        EXPECT_EQ(plan.stops, 0);
        EXPECT_TRUE(route::CheckLog(track, LogOf(plan.route)).Valid());
    }
}

TEST(Planner, ReportsProgressWithTheBoundAndTheBestRoute)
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
