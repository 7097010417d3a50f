// The planner's parts that have logic of their own: the state numbering, the stop test's two readings,
// the budget and the lower bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "route/LowerBounds.h"
#include "route/PlanBudget.h"
#include "route/SpeedField.h"
#include "route/StateTable.h"
#include "route/StopTest.h"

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

// Every state a drive from `origin` reaches when it may land twice and stop anywhere (more than the
// rules allow), and the landings among them; checks each landing against the field.
void ExpectFieldHoldsEveryLanding(const route::Track& track, const route::Origin& origin)
{
    const route::StateSpace space(track.Width(), track.Height(),
                                  {static_cast<int>(origin.vx), static_cast<int>(origin.vy)});
    route::PlanBudget budget(std::size_t{1} << 30, std::chrono::seconds(60), nullptr);
    const route::SpeedField field(track, space.MaxVx(), space.MaxVy(), origin, budget);
    using Key = std::tuple<long long, long long, long long, long long>;
    std::set<Key> seen{{origin.x, origin.y, origin.vx, origin.vy}};
    std::vector<Key> open{{origin.x, origin.y, origin.vx, origin.vy}};
    while (!open.empty()) {
        const auto [x, y, vx, vy] = open.back();
        open.pop_back();
        std::vector<Key> next{{x, y, 0, 0}};
        for (int ax = -1; ax <= 1; ++ax) {
            for (int ay = -1; ay <= 1; ++ay) {
                const long long nx = x + vx + ax;
                const long long ny = y + vy + ay;
                const char c = track.At(nx, ny);
                if (!route::IsLandable(c))
                    continue;
                const route::CellSpeeds& speeds = field.At(static_cast<int>(nx), static_cast<int>(ny));
                const long long wx = vx + ax;
                const long long wy = vy + ay;
                ASSERT_LE(wx, speeds.plusX) << "at " << nx << "," << ny;
                ASSERT_LE(-wx, speeds.minusX) << "at " << nx << "," << ny;
                ASSERT_LE(wy, speeds.plusY) << "at " << nx << "," << ny;
                ASSERT_LE(-wy, speeds.minusY) << "at " << nx << "," << ny;
                if (c != map::Goal)
                    next.push_back({nx, ny, wx, wy});
            }
        }
        for (const Key& k : next)
            if (seen.insert(k).second)
                open.push_back(k);
    }
}

TEST(SpeedField, HoldsEveryLandingOfEveryDrive)
{
    std::mt19937 random(20261225);
    for (int i = 0; i < 60; ++i) {
        const int width = 10 + static_cast<int>(random() % 40);
        const int height = 4 + static_cast<int>(random() % 14);
        const auto walls = random() % 5; // tenths
        Rows rows(height, std::string(width, '.'));
        for (std::string& row : rows)
            for (char& c : row)
                c = random() % 10 < walls ? 'X' : '.';
        // Corridors: whole wall rows or columns with one gap, as a serpentine has.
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
        const route::Track track(GridOfRows(rows));
        const auto within = [&](long long low, long long high) {
            return low + static_cast<long long>(random() % static_cast<unsigned>(high - low + 1));
        };
        const route::Origin origin{within(0, width + 1), within(0, height + 1), within(-3, 3), within(-3, 3)};
        SCOPED_TRACE(testing::PrintToString(rows) + " from " + std::to_string(origin.x) + "," +
                     std::to_string(origin.y) + " at " + std::to_string(origin.vx) + "," + std::to_string(origin.vy));
        ExpectFieldHoldsEveryLanding(track, origin);
    }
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

} // namespace
