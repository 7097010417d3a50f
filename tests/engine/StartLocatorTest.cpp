/*
 * Checks how the vehicle is placed on the map's start cell, an upper-case S. The search goes
 * column by column from the left and downwards within a column, and the last S found wins.
 * Velocity and acceleration are cleared whether or not a start exists, while the position changes
 * only when one is found. Small grids show the order, and one of 4096 x 255 cells shows the far
 * limits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "car/StartLocator.h"

using testing_support::GridOf;

namespace {

struct StartCase {
    const char* name;
    std::vector<std::string_view> rows;
    int x; // expected position
    int y;
    friend void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }
};

class LocateStart : public testing::TestWithParam<StartCase> {};

} // namespace

TEST_P(LocateStart, PutsTheVehicleOnTheLastStartAtRest)
{
    const StartCase& c = GetParam();
    const map::Grid grid = GridOf(c.rows);
    // No field starts at its expected value of zero, so one that is left uncleared makes the
    // comparison fail.
    car::CarState car{.CarX = 7, .CarY = 7, .VelX = 3, .VelY = -2, .AccX = 1, .AccY = -1};
    ASSERT_TRUE(car::LocateStart(car, grid));
    // Fields not named here are zero, so this also demands a vehicle at rest.
    EXPECT_EQ(car, (car::CarState{.CarX = c.x, .CarY = c.y}));
}

// Expected positions are map points with y counted from the bottom. In "two_starts_last_wins" the
// S in column 2 of row 1 wins, giving x = 2 + 1 = 3 and y = 2 - 1 = 1.
INSTANTIATE_TEST_SUITE_P(
    Starts, LocateStart,
    testing::Values(StartCase{"bottom_left", {"...", "...", "S.."}, 1, 1},
                    StartCase{"top_right", {"..S", "...", "..."}, 3, 3},
                    StartCase{"two_starts_last_wins", {"S..", "..S"}, 3, 1},
                    // Row by row the lower start comes last; column by column the right-most one does.
                    StartCase{"right_most_column_beats_lower_row", {"..S.", ".S..", "...."}, 3, 3},
                    StartCase{"lowest_in_its_column", {".S.", ".S.", "..."}, 2, 2},
                    StartCase{"lower_case_is_no_start", {"S.s", "..."}, 1, 2}),
    [](const testing::TestParamInfo<StartCase>& param) { return std::string(param.param.name); });

TEST(LocateStart, WithoutStartOnlyStopsTheVehicle)
{
    const map::Grid grid = GridOf({"X.C", "s.."});
    car::CarState car{.CarX = 4, .CarY = -2, .VelX = 3, .VelY = 1, .AccX = 1, .AccY = 1};
    EXPECT_FALSE(car::LocateStart(car, grid));
    EXPECT_EQ(car, (car::CarState{.CarX = 4, .CarY = -2}));
}

TEST(LocateStart, TwiceIsOnce)
{
    const map::Grid grid = GridOf({"...", ".S."});
    car::CarState once, twice;
    car::LocateStart(once, grid);
    car::LocateStart(twice, grid);
    car::LocateStart(twice, grid);
    EXPECT_EQ(once, twice);
}

TEST(LocateStart, SearchesOnlyTheGridAtItsSize)
{
    map::Grid grid = GridOf({"..S", "..."});
    // The S is in column 2, and a count of 2 leaves only columns 0 and 1 to search.
    grid.SetColCount(2); // the start now lies outside the grid
    car::CarState car;
    EXPECT_FALSE(car::LocateStart(car, grid));
}

TEST(LocateStart, FindsTheStartOnTheLargestMap)
{
    map::Grid grid;
    grid.SetRowCount(255);
    grid.SetColCount(4096);
    const std::string row(4096, '.');
    for (int r = 0; r < 255; ++r)
        grid.SetRowCells(r, row);
    grid.SetCell(0, 0, 'S');
    grid.SetCell(4095, 17, 'S');
    // This S lies in the lowest row but one column to the left, so it loses to the one in column
    // 4095.
    grid.SetCell(4094, 254, 'S');
    car::CarState car;
    ASSERT_TRUE(car::LocateStart(car, grid));
    EXPECT_EQ(car.CarX, 4096);
    EXPECT_EQ(car.CarY, 255 - 17);
}
