// The planner's parts that have logic of their own: the state numbering, the stop test's two readings,
// the budget and the lower bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "route/AxisBound.h"
#include "route/LandingWave.h"
#include "route/LowerBounds.h"
#include "route/PlanBudget.h"
#include "route/SpeedField.h"
#include "route/StateTable.h"
#include "route/StopTest.h"
#include "route/VelocityBound.h"

namespace {

using testing_support::GridOf;
using Rows = std::vector<std::string>;

map::Grid GridOfRows(const Rows& rows)
{
    return GridOf(std::vector<std::string_view>(rows.begin(), rows.end()));
}

TEST(StateSpace, NumbersEveryStateItHoldsOnceAndBack)
{
    for (const map::MapPoint from : {map::MapPoint{0, 0}, map::MapPoint{-7, 30}}) {
        const route::StateSpace space(13, 5, from);
        std::vector<std::uint64_t> keys;
        for (int x = 0; x <= 14; ++x)
            for (int y = 0; y <= 6; ++y)
                for (const int vx : {-space.MaxVx(), -1, 0, space.MaxVx()})
                    for (const int vy : {-space.MaxVy(), 0, 1, space.MaxVy()}) {
                        ASSERT_TRUE(space.Holds(x, y, vx, vy));
                        const std::uint64_t key = space.Key({x, y, vx, vy});
                        const route::State back = space.Decode(key);
                        EXPECT_EQ((std::vector{back.x, back.y, back.vx, back.vy}), (std::vector{x, y, vx, vy}));
                        keys.push_back(key);
                    }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
        EXPECT_FALSE(space.Holds(15, 1, 0, 0));
        EXPECT_FALSE(space.Holds(1, -1, 0, 0));
        EXPECT_FALSE(space.Holds(1, 1, space.MaxVx() + 1, 0));
    }
}

TEST(StateSpace, AllowsTheSpeedsADriveCanReach)
{
    // From rest: 1 + 2 + 3 + 4 = 10 cells fit a map 11 wide from its border cell, 1 + ... + 5 do not.
    EXPECT_EQ(route::MaxSpeed(11), 4);
    EXPECT_EQ(route::StateSpace(10, 3, {0, 0}).MaxVx(), 4);
    // A drive that sets out moving may land one faster and gain as much again as from rest.
    EXPECT_GE(route::StateSpace(10, 3, {6, 0}).MaxVx(), 7 + 4);
    EXPECT_GE(route::StateSpace(10, 3, {0, -3}).MaxVy(), 4);
}

struct StopCase {
    const char* name;
    std::vector<std::string_view> rows;
    route::State state;
    bool tight, loose;
};

class StopReadings : public testing::TestWithParam<StopCase> {};

TEST_P(StopReadings, StopWhereTheNineCellsAheadReadAsBoxedIn)
{
    const StopCase& c = GetParam();
    const map::Grid grid = GridOf(c.rows);
    const route::Track track(grid);
    route::PlanBudget budget(1 << 20, std::chrono::seconds(10), nullptr);
    const route::StopTest stops(track, budget);
    EXPECT_EQ(stops.Stops(c.state, route::StopReading::Tight), c.tight);
    EXPECT_EQ(stops.Stops(c.state, route::StopReading::Loose), c.loose);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StopReadings,
    testing::Values(
        // Map coordinates: x from the left, y from the bottom.
        StopCase{"at_rest_never", {"XXXXX", "XS.XX", "XXXXX"}, {3, 2, 0, 0}, false, false},
        StopCase{"beyond_the_edge", {".....", ".S...", "....."}, {5, 2, 3, 0}, true, true},
        StopCase{"into_thick_wall", {"....XXXX", "....XXXX", "....XXXX"}, {3, 2, 3, 0}, true, true},
        // At a speed of one the only open cell ahead is the vehicle's own, which it has landed on.
        StopCase{"own_cell_in_a_dead_end", {"XXXXX", "X..XX", "XXXXX"}, {3, 2, 1, 0}, true, true},
        // Free cells ahead: only a drive that landed on them before is boxed in.
        StopCase{"free_cells_ahead", {"......", "......", "......"}, {2, 2, 2, 0}, false, true},
        // A goal or a character of no class keeps the predictor quiet whatever the drive landed on.
        StopCase{"goal_ahead", {"XXXXX", "X..CX", "XXXXX"}, {2, 2, 1, 0}, false, false},
        StopCase{"space_ahead", {"XXXXX", "X.. X", "XXXXX"}, {2, 2, 1, 0}, false, false}),
    [](const testing::TestParamInfo<StopCase>& row) { return std::string(row.param.name); });

TEST(PlanBudget, EndsAtTheMemoryBudgetAndGivesBack)
{
    route::PlanBudget budget(100, std::chrono::seconds(10), nullptr);
    budget.Take(60);
    try {
        budget.Take(41);
        FAIL() << "passed the budget";
    } catch (const route::Interrupted& interrupted) {
        EXPECT_EQ(interrupted.outcome, route::PlanOutcome::OverBudget);
        EXPECT_EQ(interrupted.exceeded, route::Budget::Memory);
    }
    EXPECT_EQ(budget.Held(), 60u);
    budget.Give(60);
    budget.Take(100);
    EXPECT_EQ(budget.Peak(), 100u);
}

// Ticks until the budget looks at its clock and flags; what it throws then.
template <class Thrown>
bool TicksEndWith(route::PlanBudget& budget)
{
    try {
        for (int i = 0; i < 100000; ++i)
            budget.Tick();
    } catch (const Thrown&) {
        return true;
    }
    return false;
}

TEST(PlanBudget, EndsAtTheDeadlineTheCancelAndTheAbandon)
{
    {
        route::PlanBudget budget(100, std::chrono::milliseconds(0), nullptr);
        EXPECT_TRUE(TicksEndWith<route::Interrupted>(budget));
    }
    {
        std::atomic<bool> cancel{true};
        route::PlanBudget budget(100, std::chrono::seconds(10), &cancel);
        try {
            for (int i = 0; i < 100000; ++i)
                budget.Tick();
            FAIL() << "not cancelled";
        } catch (const route::Interrupted& interrupted) {
            EXPECT_EQ(interrupted.outcome, route::PlanOutcome::Cancelled);
        }
    }
    {
        std::atomic<bool> abandon{true};
        route::PlanBudget budget(100, std::chrono::seconds(10), nullptr);
        route::PlanBudget::AbandonOn(&abandon);
        EXPECT_TRUE(TicksEndWith<route::Abandoned>(budget));
        route::PlanBudget::AbandonOn(nullptr);
        EXPECT_FALSE(TicksEndWith<route::Abandoned>(budget));
    }
}

TEST(LowerBound, SeesTheWallsAndTheSpeed)
{
    // A corridor 10 cells long: at rest 1 + 2 + 3 + 4 = 10 needs 4 moves; a wall that no speed jumps
    // leaves the far goal unreachable.
    const map::Grid open = GridOf({"XXXXXXXXXXXXX", "XS.........CX", "XXXXXXXXXXXXX"});
    const route::Track track(open);
    route::PlanBudget budget(1 << 20, std::chrono::seconds(10), nullptr);
    const route::StateSpace space(track.Width(), track.Height(), {0, 0});
    const route::LowerBound bound(track, space, {2, 2, 0, 0}, budget);
    EXPECT_EQ(bound.At({2, 2, 0, 0}), 4);
    // Setting out moving towards the goal: 4 + 5 + 1 at most, one move fewer than from rest.
    const route::StateSpace moving(track.Width(), track.Height(), {3, 0});
    EXPECT_EQ(route::LowerBound(track, moving, {2, 2, 3, 0}, budget).At({2, 2, 3, 0}), 3);
    EXPECT_LE(bound.At({11, 2, 0, 0}), 1);

    const map::Grid walled = GridOf({"XXXXXXXXXXXXX", "XS..XXXXXX.CX", "XXXXXXXXXXXXX"});
    const route::Track cut(walled);
    const route::StateSpace small(1, 1, {0, 0}); // speeds of at most 1: no wall of six is jumped
    const route::LowerBound none(cut, small, {2, 2, 0, 0}, budget);
    EXPECT_EQ(none.At({2, 2, 0, 0}), 0);
}

using Key = std::tuple<long long, long long, long long, long long>; // x, y, vx, vy

// Every state a drive from `origin` reaches when it may land twice and stop anywhere (more than the
// rules allow), each with the moves from it that land: on a free cell, or on a goal, where it ends.
std::map<Key, std::vector<Key>> DrivesFrom(const route::Track& track, const route::Origin& origin)
{
    std::map<Key, std::vector<Key>> landings;
    std::vector<Key> open{{origin.x, origin.y, origin.vx, origin.vy}};
    landings[open.back()];
    while (!open.empty()) {
        const auto [x, y, vx, vy] = open.back();
        open.pop_back();
        std::vector<Key>& landed = landings[{x, y, vx, vy}];
        std::vector<Key> next{{x, y, 0, 0}};
        for (int ax = -1; ax <= 1; ++ax) {
            for (int ay = -1; ay <= 1; ++ay) {
                const Key landing{x + vx + ax, y + vy + ay, vx + ax, vy + ay};
                const char c = track.At(std::get<0>(landing), std::get<1>(landing));
                if (!route::IsLandable(c))
                    continue;
                landed.push_back(landing);
                if (c != map::Goal)
                    next.push_back(landing);
            }
        }
        for (const Key& k : next)
            if (landings.emplace(k, std::vector<Key>{}).second)
                open.push_back(k);
    }
    return landings;
}

// A map of `random` size with random walls, and whole wall rows or columns with one gap, as a serpentine
// has; two goals.
Rows RandomCorridorMap(std::mt19937& random)
{
    const int width = 10 + static_cast<int>(random() % 40);
    const int height = 4 + static_cast<int>(random() % 14);
    const auto walls = random() % 5; // tenths
    Rows rows(height, std::string(width, '.'));
    for (std::string& row : rows)
        for (char& c : row)
            c = random() % 10 < walls ? 'X' : '.';
    for (int line = 0; line < 3; ++line) {
        const bool column = random() % 2 == 0;
        const int at = static_cast<int>(random() % (column ? width : height));
        const int gap = static_cast<int>(random() % (column ? height : width));
        for (int k = 0; k < (column ? height : width); ++k)
            if (k != gap)
                (column ? rows[k][at] : rows[at][k]) = 'X';
    }
    rows[random() % height][random() % width] = 'C';
    rows[random() % height][random() % width] = 'C';
    return rows;
}

// An origin in or just around the map, at rest or moving at up to 3.
route::Origin RandomOrigin(std::mt19937& random, int width, int height)
{
    const auto within = [&](long long low, long long high) {
        return low + static_cast<long long>(random() % static_cast<unsigned>(high - low + 1));
    };
    return {within(0, width + 1), within(0, height + 1), within(-3, 3), within(-3, 3)};
}

std::string Describe(const Rows& rows, const route::Origin& origin)
{
    return testing::PrintToString(rows) + " from " + std::to_string(origin.x) + "," + std::to_string(origin.y) +
           " at " + std::to_string(origin.vx) + "," + std::to_string(origin.vy);
}

void ExpectFieldHoldsEveryLanding(const route::Track& track, const route::Origin& origin,
                                  const route::SpeedField& field, route::PlanBudget&)
{
    for (const auto& [from, landings] : DrivesFrom(track, origin)) {
        for (const auto& [nx, ny, wx, wy] : landings) {
            const route::CellSpeeds& speeds = field.At(static_cast<int>(nx), static_cast<int>(ny));
            ASSERT_LE(wx, speeds.plusX) << "at " << nx << "," << ny;
            ASSERT_LE(-wx, speeds.minusX) << "at " << nx << "," << ny;
            ASSERT_LE(wy, speeds.plusY) << "at " << nx << "," << ny;
            ASSERT_LE(-wy, speeds.minusY) << "at " << nx << "," << ny;
        }
    }
}

// `check` on 60 random corridor maps, each with a random origin, given the speed field of the drive
// and the budget it is charged to, which has room for more.
void ForRandomDrives(unsigned seed, const std::function<void(const route::Track&, const route::Origin&,
                                                             const route::SpeedField&, route::PlanBudget&)>& check)
{
    std::mt19937 random(seed);
    for (int i = 0; i < 60; ++i) {
        const Rows rows = RandomCorridorMap(random);
        const route::Track track(GridOfRows(rows));
        const route::Origin origin = RandomOrigin(random, track.Width(), track.Height());
        SCOPED_TRACE(Describe(rows, origin));
        const route::StateSpace space(track.Width(), track.Height(),
                                      {static_cast<int>(origin.vx), static_cast<int>(origin.vy)});
        route::PlanBudget budget(std::size_t{1} << 30, std::chrono::seconds(60), nullptr);
        const route::SpeedField field(track, space.MaxVx(), space.MaxVy(), origin, budget);
        check(track, origin, field, budget);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(SpeedField, HoldsEveryLandingOfEveryDrive)
{
    ForRandomDrives(20261225, ExpectFieldHoldsEveryLanding);
}

TEST(SpeedField, SeesTheCorridors)
{
    // Two corridors two cells wide, joined at the top: no speed across them jumps the wall of five between.
    const route::Track track(GridOf({
        "S.......C",
        "..XXXXX..",
        "..XXXXX..",
        "..XXXXX..",
        "..XXXXX..",
        "..XXXXX..",
        "..XXXXX..",
        "..XXXXX..",
    }));
    route::PlanBudget budget(std::size_t{1} << 20, std::chrono::seconds(10), nullptr);
    const route::StateSpace space(track.Width(), track.Height(), {0, 0});
    ASSERT_GE(space.MaxVx(), 3);
    const route::SpeedField field(track, space.MaxVx(), space.MaxVy(), {1, 8, 0, 0}, budget);
    // Down the left corridor (map rows count up from the bottom), below where a drive from the top row
    // drops in diagonally: no faster than 1 across it.
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 2; ++x)
            EXPECT_LE(std::max(field.At(x, y).plusX, field.At(x, y).minusX), 1) << x << "," << y;
    // Along the top row a drive gains speed: 1 + 2 + 3 = 6 cells to reach 3 at column 7.
    EXPECT_EQ(field.At(7, 8).plusX, 3);
    EXPECT_EQ(field.At(3, 8).plusX, 2);
    // Walls land nothing.
    EXPECT_EQ(field.At(4, 4).plusY, 0);

    // With no room for the work, every landing is as fast as the state space allows: a weaker bound,
    // not an ended search.
    route::PlanBudget tight(track.CellCount() * (sizeof(route::CellSpeeds) + 1), std::chrono::seconds(10), nullptr);
    const route::SpeedField uniform(track, space.MaxVx(), space.MaxVy(), {1, 8, 0, 0}, tight);
    EXPECT_EQ(uniform.At(1, 2).plusX, space.MaxVx());
    EXPECT_EQ(uniform.At(1, 2).minusY, space.MaxVy());
    EXPECT_EQ(uniform.At(4, 4).plusY, 0);
    EXPECT_EQ(tight.Held(), track.CellCount() * (sizeof(route::CellSpeeds) + 1));
}

// The fewest lines to a goal from each state of DrivesFrom that reaches one, a stop being a line too.
std::map<Key, int> LinesToGoal(const std::map<Key, std::vector<Key>>& drives, const route::Track& track)
{
    std::map<Key, std::vector<Key>> before; // the states one line back
    std::map<Key, int> lines;
    std::vector<Key> layer;
    for (const auto& [from, landings] : drives) {
        const auto [x, y, vx, vy] = from;
        before[{x, y, 0, 0}].push_back(from);
        bool onGoal = false;
        for (const Key& landing : landings) {
            if (track.At(std::get<0>(landing), std::get<1>(landing)) == map::Goal)
                onGoal = true;
            else
                before[landing].push_back(from);
        }
        if (onGoal) {
            lines[from] = 1;
            layer.push_back(from);
        }
    }
    for (int at = 2; !layer.empty(); ++at) {
        std::vector<Key> next;
        for (const Key& k : layer)
            for (const Key& b : before[k])
                if (lines.emplace(b, at).second)
                    next.push_back(b);
        layer.swap(next);
    }
    return lines;
}

TEST(AxisBound, HoldsForEveryStateOfEveryDrive)
{
    ForRandomDrives(20261226, [](const route::Track& track, const route::Origin& origin, const route::SpeedField& field,
                                 route::PlanBudget& budget) {
        const route::AxisBound alongX(track, field, route::Axis::X, origin, SIZE_MAX, budget);
        const route::AxisBound alongY(track, field, route::Axis::Y, origin, SIZE_MAX, budget);
        ASSERT_TRUE(alongX.Known() && alongY.Known());
        const auto drives = DrivesFrom(track, origin);
        const std::map<Key, int> lines = LinesToGoal(drives, track);
        for (const auto& entry : drives) {
            const auto found = lines.find(entry.first);
            if (found == lines.end())
                continue; // no goal from there: any bound holds
            const auto [x, y, vx, vy] = entry.first;
            for (const int bound : {int{alongX.At(x, y, vx)}, int{alongY.At(x, y, vy)}}) {
                ASSERT_NE(bound, route::AxisBound::Unreachable) << x << "," << y << " at " << vx << "," << vy;
                ASSERT_LE(bound, found->second) << x << "," << y << " at " << vx << "," << vy;
            }
        }
    });
}

TEST(VelocityBound, IsTheFewestLinesOfEveryDriveThatMayLandTwiceAndStopAnywhere)
{
    // The relaxed drive is the one DrivesFrom explores, within the speed field, which holds every landing
    // of it: so from every state that lies within the field the bound is exactly its fewest lines.
    ForRandomDrives(20261227, [](const route::Track& track, const route::Origin& origin, const route::SpeedField& field,
                                 route::PlanBudget& budget) {
        const route::VelocityBound velocity(track, field, origin, SIZE_MAX, budget);
        ASSERT_TRUE(velocity.Known());
        const auto drives = DrivesFrom(track, origin);
        const std::map<Key, int> lines = LinesToGoal(drives, track);
        for (const auto& entry : drives) {
            const auto [x, y, vx, vy] = entry.first;
            const auto found = lines.find(entry.first);
            const int expected = found == lines.end() ? route::VelocityBound::Unreachable : found->second;
            const int bound = velocity.At(x, y, vx, vy);
            // Where only the origin stands (beyond the map, faster than the field, on a goal, which it has
            // not reached by a move) the bound need not be exact.
            if (x == origin.x && y == origin.y) {
                ASSERT_LE(bound, expected) << "at " << vx << "," << vy;
                continue;
            }
            ASSERT_EQ(bound, expected) << x << "," << y << " at " << vx << "," << vy;
        }
    });
}

TEST(VelocityBound, NoneWhereItDoesNotFit)
{
    const route::Track track(GridOfRows({"S.......C"}));
    const route::Origin origin{1, 1, 0, 0};
    const route::StateSpace space(track.Width(), track.Height(), {0, 0});
    route::PlanBudget budget(std::size_t{1} << 20, std::chrono::seconds(10), nullptr);
    const route::SpeedField field(track, space.MaxVx(), space.MaxVy(), origin, budget);
    const std::size_t held = budget.Held();
    const route::VelocityBound tooMany(track, field, origin, 4, budget);
    EXPECT_FALSE(tooMany.Known());
    EXPECT_EQ(tooMany.At(2, 1, 1, 0), route::VelocityBound::Unknown);
    route::PlanBudget tight(64, std::chrono::seconds(10), nullptr);
    const route::VelocityBound noRoom(track, field, origin, SIZE_MAX, tight);
    EXPECT_FALSE(noRoom.Known());
    EXPECT_EQ(tight.Held(), 0u);
    {
        const route::VelocityBound fits(track, field, origin, SIZE_MAX, budget);
        ASSERT_TRUE(fits.Known());
        EXPECT_EQ(fits.At(1, 1, 0, 0), 4); // 1 + 2 + 3 + 1: up to 3, and the last move at 1 or more
        EXPECT_EQ(fits.At(9, 1, 0, 0), 0);
    }
    EXPECT_EQ(budget.Held(), held);
}

// A runway ends three walls before an island cell, and four more walls lie between the island and the
// goal: a drive that lands on the island fast goes on to the goal in one line. A slow one can only drop
// two columns right into a shaft that leads down into a serpentine of `columns` columns, walls five
// thick, and back below it to the goal: a long way round, with no wall thin enough to jump.
Rows IslandBeforeALongDetour(int columns)
{
    constexpr int Period = 6, ColumnHeight = 6, Gap = 5, Below = 9;
    const int runwayEnd = Period * columns + 12; // the runway: x = 1 .. runwayEnd - 1 (from 0, in the rows)
    const int island = runwayEnd + 3, shaft = island + 2, goal = island + 7;
    const int top = Gap + 2, bottom = top + ColumnHeight - 1, back = bottom + Below;
    Rows rows(static_cast<std::size_t>(back + 2), std::string(static_cast<std::size_t>(goal + 3), 'X'));
    const auto open = [&](int x, int y, char c = '.') {
        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = c;
    };
    for (int x = 1; x < runwayEnd; ++x)
        open(x, 1);
    open(1, 1, 'S');
    open(island, 1);
    open(goal, 1, 'C');
    open(goal + 1, 1, 'C');
    for (int y = 1; y < top; ++y)
        open(shaft, y);
    for (int i = 0; i < columns; ++i) {
        const int x = shaft - i * Period;
        for (int y = top; y <= bottom; ++y)
            open(x, y);
        if (i + 1 < columns)
            for (int across = x - Period; across <= x; ++across)
                open(across, i % 2 == 0 ? bottom : top);
    }
    const int last = shaft - (columns - 1) * Period;
    for (int y = columns % 2 == 1 ? bottom : top; y <= back; ++y)
        open(last, y);
    for (int x = last; x <= goal; ++x)
        open(x, back);
    for (int y = 2; y <= back; ++y)
        open(goal, y);
    return rows;
}

TEST(VelocityBound, NoneWhereTheStatesOfACellLieTooFarApart)
{
    // A state keeps its lines above the fewest of its cell's states in a byte: where two states of one
    // cell lie 255 lines apart or more, the bound gives up rather than wrap round.
    const auto islandBounds = [](int columns, const auto& check) {
        const Rows rows = IslandBeforeALongDetour(columns);
        const route::Track track(GridOfRows(rows));
        const route::Origin origin{track.Start()->x, track.Start()->y, 0, 0};
        const route::StateSpace space(track.Width(), track.Height(), {0, 0});
        route::PlanBudget budget(std::size_t{1} << 30, std::chrono::seconds(60), nullptr);
        const route::SpeedField field(track, space.MaxVx(), space.MaxVy(), origin, budget);
        const route::VelocityBound velocity(track, field, origin, SIZE_MAX, budget);
        // The island, in map coordinates: on the top row within the walls, the free cell after the runway.
        const int x = static_cast<int>(rows[1].find('.', rows[1].find('X', 2))) + 1;
        check(velocity, field, x, track.Height() - 1);
    };
    islandBounds(32, [](const route::VelocityBound& velocity, const route::SpeedField& field, int x, int y) {
        ASSERT_TRUE(velocity.Known());
        int fewest = INT_MAX;
        const route::CellSpeeds& speeds = field.At(x, y);
        for (int vx = -speeds.minusX; vx <= speeds.plusX; ++vx)
            fewest = std::min(fewest, static_cast<int>(velocity.At(x, y, vx, 0)));
        EXPECT_EQ(fewest, 1); // fast enough to jump to the goal
        EXPECT_GT(velocity.At(x, y, 1, 0), 200);
        EXPECT_NE(velocity.At(x, y, 1, 0), route::VelocityBound::Unreachable);
    });
    islandBounds(38, [](const route::VelocityBound& velocity, const route::SpeedField&, int x, int y) {
        EXPECT_FALSE(velocity.Known());
        EXPECT_EQ(velocity.At(x, y, 1, 0), route::VelocityBound::Unknown);
    });
}

TEST(AxisBound, CountsTheStopBeforeATurn)
{
    // A corridor along the top row that turns down at its end: a drive at 3 to the right at column 7 can
    // only be stopped by the predictor and go on from rest, a line more than from rest there.
    const Rows rows{
        "S.......X",
        "XXXXXXX.X",
        "XXXXXXX.X",
        "C.......X",
    };
    const route::Track track(GridOfRows(rows));
    const route::Origin origin{1, 4, 0, 0};
    const route::StateSpace space(track.Width(), track.Height(), {0, 0});
    route::PlanBudget budget(std::size_t{1} << 20, std::chrono::seconds(10), nullptr);
    const route::SpeedField field(track, space.MaxVx(), space.MaxVy(), origin, budget);
    const route::AxisBound alongX(track, field, route::Axis::X, origin, SIZE_MAX, budget);
    ASSERT_TRUE(alongX.Known());
    const std::map<Key, int> lines = LinesToGoal(DrivesFrom(track, origin), track);
    ASSERT_EQ(lines.count({7, 4, 3, 0}), 1u);
    EXPECT_EQ(alongX.At(7, 4, 3), alongX.At(7, 4, 0) + 1);
    EXPECT_EQ(alongX.At(7, 4, 3), lines.at({7, 4, 3, 0}));
    // Outside the field, nothing is known.
    EXPECT_EQ(alongX.At(7, 4, 40), route::AxisBound::Unknown);
    EXPECT_EQ(alongX.At(0, 4, 0), route::AxisBound::Unknown);

    // With a budget too small for it, no bound, and nothing held.
    route::PlanBudget tight(64, std::chrono::seconds(10), nullptr);
    const route::AxisBound none(track, field, route::Axis::X, origin, SIZE_MAX, tight);
    EXPECT_FALSE(none.Known());
    EXPECT_EQ(none.At(7, 4, 3), route::AxisBound::Unknown);
    EXPECT_EQ(tight.Held(), 0u);
}

} // namespace

// The fewest lines, for a drive whose speeds stay within `top` on each axis, from landing on a cell to
// each (way from that cell, velocity) within `reach` cells: breadth first over every velocity it may
// have landed with, where a line moves (the velocity one step off on each axis) or stops (velocity 0).
std::map<Key, int> LinesFromALanding(int top, int reach)
{
    std::map<Key, int> lines;
    std::vector<Key> layer;
    for (int ux = -top; ux <= top; ++ux)
        for (int uy = -top; uy <= top; ++uy)
            layer.push_back({0, 0, ux, uy});
    for (int k = 1; !layer.empty(); ++k) {
        std::vector<Key> next;
        const auto reachOnce = [&](Key key) {
            const auto [x, y, vx, vy] = key;
            if (std::abs(x) > reach || std::abs(y) > reach || lines.count(key))
                return;
            lines[key] = k;
            next.push_back(key);
        };
        for (const auto& [x, y, vx, vy] : layer) {
            if (vx != 0 || vy != 0)
                reachOnce({x, y, 0, 0});
            for (int ax = -1; ax <= 1; ++ax)
                for (int ay = -1; ay <= 1; ++ay)
                    if (std::abs(vx + ax) <= top && std::abs(vy + ay) <= top)
                        reachOnce({x + vx + ax, y + vy + ay, vx + ax, vy + ay});
        }
        layer = std::move(next);
    }
    return lines;
}

TEST(LandingWave, CountsNoFewerLinesBackThanAnyDriveNeeds)
{
    for (const int top : {1, 2, 3}) {
        SCOPED_TRACE(top);
        int equal = 0;
        int compared = 0;
        for (const auto& [key, fewest] : LinesFromALanding(top, 12)) {
            const auto [x, y, vx, vy] = key;
            if ((x == 0 && y == 0) || (vx == 0 && vy == 0) || std::abs(x) > 8 || std::abs(y) > 8)
                continue;
            // The drive stands at (x, y) with velocity v: the cell it landed on lies at -(x, y) from it.
            const int back = route::LandingWave::LinesBack({static_cast<int>(-x), static_cast<int>(-y)},
                                                           {static_cast<int>(vx), static_cast<int>(vy)}, top, top);
            ASSERT_LE(back, fewest) << "from " << -x << "," << -y << " to velocity " << vx << "," << vy;
            equal += back == fewest ? 1 : 0;
            ++compared;
        }
        // A bound of a line or two everywhere would hold too, and be worth nothing. It is the fewest
        // mostly where the top speed does not bind; at a top speed of 1 it nearly always does.
        if (top > 1) {
            EXPECT_GT(equal, compared / 2) << equal << " of " << compared;
        }
    }
}

TEST(LandingWave, CountsTheLinesBackToACellAhead)
{
    struct Case {
        map::MapPoint ahead, velocity;
        int top, lines;
    };
    for (const Case c : {
             // The cell it came from is a line back.
             Case{{-3, 0}, {3, 0}, 5, 1},
             // Two ahead at speed one: back at three, a stop, one on; or back and round at a top speed of 2.
             Case{{2, 0}, {1, 0}, 5, 3},
             Case{{2, 0}, {1, 0}, 2, 4},
             // At speed 10: 10 lines up to it after a stop, and the one before it back past this cell.
             Case{{11, 0}, {10, 0}, 90, 12},
             // At a top speed of 10: 66 cells back in 7 lines, a stop, and 10 lines up to speed again.
             Case{{11, 0}, {10, 0}, 10, 18},
         }) {
        SCOPED_TRACE(testing::PrintToString(std::pair(c.ahead, c.velocity)) + " top " + std::to_string(c.top));
        EXPECT_EQ(route::LandingWave::LinesBack(c.ahead, c.velocity, c.top, c.top), c.lines);
    }
}
