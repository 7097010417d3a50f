/*
 * Puts a vehicle on small maps and checks the outcome, state, map and log of its steps. A step
 * aims at a centre, the position plus the velocity, and weighs nine targets around it. These
 * candidates begin with the accelerations (1,1), (1,0), (1,-1), (0,1), (0,0) and end with (-1,-1);
 * an axis with negative velocity is mirrored. A goal beats a free cell, and among equals the
 * earlier candidate wins. If all nine are blocked the vehicle stops; if none is free but some are
 * not blocked either, nothing changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "car/StartLocator.h"
#include "car/StepRule.h"

using car::StepOutcome;
using testing_support::GridOf;
using testing_support::LinesOf;
using testing_support::RowsOf;
using Lines = std::vector<std::string>;

namespace {

// A map, the vehicle on it and the drive log, as the window holds them.
struct Drive {
    // Leaves the vehicle in its default state at (0, 0), which is outside the map because map
    // points count from 1.
    explicit Drive(map::Grid g) : grid(std::move(g)) {}
    Drive(map::Grid g, car::CarState c) : grid(std::move(g)), car(c) {}

    // Passes all three members by reference, so the tests can inspect what the step changed in the
    // vehicle, the grid and the log.
    StepOutcome Step() { return car::Step(car, grid, log); }
    // Reads a cell by map point, the coordinates the vehicle uses. The point must lie inside the
    // map, as it is converted without a check here.
    char At(int x, int y) const
    {
        const auto index = map::ToGridIndex({x, y}, grid.RowCount());
        return grid.CharAt(index.col, index.row);
    }

    map::Grid grid;
    car::CarState car;
    map::TextLines log;
};

} // namespace

TEST(StepRule, WorkedExampleMoveByMove)
{
    Drive drive(testing_support::WorkedExampleGrid());
    ASSERT_TRUE(car::LocateStart(drive.car, drive.grid));
    ASSERT_EQ(drive.car, (car::CarState{.CarX = 2, .CarY = 3}));

    struct Move {
        StepOutcome outcome;
        car::CarState after;
    };
    // The second move shows the choice: from (3, 4) with velocity (1, 1) the centre is (4, 5).
    // Candidate 0 at (5, 6) is outside and candidate 1 at (5, 5) is a wall, so candidate 2 at (5,
    // 4) is taken and the velocity becomes (2, 0).
    const Move moves[] = {
        {StepOutcome::Moved, {.CarX = 3, .CarY = 4, .VelX = 1, .VelY = 1, .AccX = 1, .AccY = 1}},
        {StepOutcome::Moved, {.CarX = 5, .CarY = 4, .VelX = 2, .VelY = 0, .AccX = 1, .AccY = -1}},
        {StepOutcome::Moved, {.CarX = 8, .CarY = 4, .VelX = 3, .VelY = 0, .AccX = 1, .AccY = 0}},
        {StepOutcome::Goal, {.CarX = 12, .CarY = 3, .VelX = 4, .VelY = -1, .AccX = 1, .AccY = -1}},
    };
    for (const Move& move : moves) {
        // The move's number comes from its address within the array, which works only because the
        // loop variable is a reference.
        SCOPED_TRACE(testing::Message() << "move " << &move - moves + 1);
        EXPECT_EQ(drive.Step(), move.outcome);
        EXPECT_EQ(drive.car, move.after);
    }
    // The log holds accelerations, one line for each move, and not positions or velocities.
    EXPECT_EQ(LinesOf(drive.log), (Lines{"1,1", "1,-1", "1,0", "1,-1"}));
    EXPECT_EQ(RowsOf(drive.grid), (Lines{
                                      "XXXXXXXXXXXX",
                                      "X.A.A..A...X",
                                      "XS.........C", // the goal keeps its C
                                      "X..........X",
                                      "XXXXXXXXXXXX",
                                  }));
}

TEST(StepRule, StatusTexts)
{
    EXPECT_STREQ(car::StatusText(StepOutcome::Goal), "Trasobot je v cíli!");
    EXPECT_STREQ(car::StatusText(StepOutcome::Stopped), "Srážkopředpokládač zastavil trasobot.");
    EXPECT_STREQ(car::StatusText(StepOutcome::Moved), "Trasobot je na trase.");
    // The outcome that changes nothing has no text, so a caller must test for null before using
    // the result.
    EXPECT_EQ(car::StatusText(StepOutcome::Nothing), nullptr);
}

TEST(StepRule, FromRestInTheOpenTheFirstCandidateIsUpAndRight)
{
    Drive drive(GridOf({".....", ".....", ".....", ".....", "....."}), {.CarX = 3, .CarY = 3});
    EXPECT_EQ(drive.Step(), StepOutcome::Moved);
    EXPECT_EQ(drive.car, (car::CarState{.CarX = 4, .CarY = 4, .VelX = 1, .VelY = 1, .AccX = 1, .AccY = 1}));
    EXPECT_EQ(drive.At(4, 4), 'A');
    EXPECT_EQ(LinesOf(drive.log), Lines{"1,1"});
}

TEST(StepRule, GoalBeatsAnEarlierFreeCell)
{
    // At rest on (2, 2): the goal is candidate 8, left and down; every other candidate is free.
    Drive drive(GridOf({"...", "...", "C.."}), {.CarX = 2, .CarY = 2});
    EXPECT_EQ(drive.Step(), StepOutcome::Goal);
    EXPECT_EQ(drive.car, (car::CarState{.CarX = 1, .CarY = 1, .VelX = -1, .VelY = -1, .AccX = -1, .AccY = -1}));
    // A goal cell is not marked with A as a free cell is; it stays a goal.
    EXPECT_EQ(drive.At(1, 1), 'C');
    EXPECT_EQ(LinesOf(drive.log), Lines{"-1,-1"});
}

TEST(StepRule, OfTwoGoalsTheEarlierCandidateWinsWithOneLine)
{
    // Goals at candidate 1 (right) and candidate 3 (up).
    Drive drive(GridOf({".C.", "..C", "..."}), {.CarX = 2, .CarY = 2});
    EXPECT_EQ(drive.Step(), StepOutcome::Goal);
    EXPECT_EQ(drive.car.CarX, 3);
    EXPECT_EQ(drive.car.CarY, 2);
    // Only the chosen candidate is logged. Its line is the acceleration "1,0", although the other
    // goal, straight up, was within reach too.
    EXPECT_EQ(LinesOf(drive.log), Lines{"1,0"});
}

TEST(StepRule, BlockedOnAllNineStopsTheVehicle)
{
    const std::vector<map::Grid> boxes = {
        GridOf({"XXX", "XXX", "XXX"}), GridOf({"AXS", "SAX", "XAA"}), // any mixture of the blocked characters
    };
    for (const map::Grid& box : boxes) {
        SCOPED_TRACE(testing::Message() << "box " << testing::PrintToString(RowsOf(box)));
        // From (1, 1) with velocity (1, 1) the centre is (2, 2), so the nine targets are exactly
        // the nine cells of the box. The grid is copied into the drive, which keeps the box itself
        // as the expected value.
        Drive drive(box, {.CarX = 1, .CarY = 1, .VelX = 1, .VelY = 1, .AccX = 1, .AccY = 0});
        EXPECT_EQ(drive.Step(), StepOutcome::Stopped);
        // A stop clears velocity and acceleration but leaves the vehicle where it was.
        EXPECT_EQ(drive.car, (car::CarState{.CarX = 1, .CarY = 1}));
        EXPECT_EQ(RowsOf(drive.grid), RowsOf(box));
        // A stop is logged too, as "0,0".
        EXPECT_EQ(LinesOf(drive.log), Lines{"0,0"});
    }
}

TEST(StepRule, EveryTargetOutsideTheMapStopsTheVehicle)
{
    // The centre is (6, 1), so the targets have x from 5 to 7 on a map two columns wide. Targets
    // outside count as blocked, which makes this a stop and not a step without effect.
    Drive drive(GridOf({"..", ".."}), {.CarX = 1, .CarY = 1, .VelX = 5, .VelY = 0});
    EXPECT_EQ(drive.Step(), StepOutcome::Stopped);
    EXPECT_EQ(drive.car, (car::CarState{.CarX = 1, .CarY = 1}));
}

TEST(StepRule, AfterAStopTheFreeCellUpAndRightIsTaken)
{
    // Moving right at 3 from (1, 1): every target is a wall or beyond the map.
    Drive drive(GridOf({"XXX", "X.X", "XXX"}), {.CarX = 1, .CarY = 1, .VelX = 3, .VelY = 0});
    // The centre is (4, 1) and the targets have x from 3 to 5; column 3 holds only walls and the
    // rest is outside.
    ASSERT_EQ(drive.Step(), StepOutcome::Stopped);
    // The stop cleared the velocity, so the centre is now the vehicle's own cell and candidate 0
    // is the free (2, 2). Without the clearing the vehicle would be blocked in the same way again.
    EXPECT_EQ(drive.Step(), StepOutcome::Moved);
    EXPECT_EQ(drive.car, (car::CarState{.CarX = 2, .CarY = 2, .VelX = 1, .VelY = 1, .AccX = 1, .AccY = 1}));
    EXPECT_EQ(LinesOf(drive.log), (Lines{"0,0", "1,1"}));
}

TEST(StepRule, AnOtherCharacterAndNoFreeCellChangesNothing)
{
    const std::vector<map::Grid> maps = {
        GridOf({"XXX", "X X", "XXX"}), // a space at the centre
        GridOf({"XAX", "SXx", "XXX"}), // a lower-case x is no wall
    };
    for (const map::Grid& grid : maps) {
        SCOPED_TRACE(testing::Message() << "map " << testing::PrintToString(RowsOf(grid)));
        // The acceleration is not zero, so a step that cleared it as a stop does would be noticed.
        const car::CarState before{.CarX = 2, .CarY = 2, .AccX = 1, .AccY = 1};
        Drive drive(grid, before);
        // The log already has a line, which shows that the step neither adds to it nor empties it.
        drive.log.Add("1,1");
        EXPECT_EQ(drive.Step(), StepOutcome::Nothing);
        EXPECT_EQ(drive.car, before);
        EXPECT_EQ(RowsOf(drive.grid), RowsOf(grid));
        EXPECT_EQ(LinesOf(drive.log), Lines{"1,1"});
    }
}

TEST(StepRule, ANeverWrittenCellIsNeitherBlockedNorFree)
{
    // A step before any map or start: only candidate 0, the cell (1, 1), lies inside, and it is empty.
    map::Grid never;
    Drive drive(never);
    // From (0, 0) at rest the targets run from -1 to 1 on both axes. The other eight are blocked
    // as outside, but the empty cell is not, so the vehicle is not stopped either.
    EXPECT_EQ(drive.Step(), StepOutcome::Nothing);
    EXPECT_EQ(drive.car, car::CarState{});
    EXPECT_TRUE(drive.log.Empty());
}

TEST(StepRule, BeforeAnyStartOnlyTheBottomLeftCellIsReachable)
{
    Drive drive(GridOf({"...", "...", "..."}));
    EXPECT_EQ(drive.Step(), StepOutcome::Moved);
    // The vehicle enters the map from (0, 0) with candidate 0, so this first move already gives it
    // the velocity (1, 1).
    EXPECT_EQ(drive.car, (car::CarState{.CarX = 1, .CarY = 1, .VelX = 1, .VelY = 1, .AccX = 1, .AccY = 1}));
    EXPECT_EQ(drive.At(1, 1), 'A');
}

TEST(StepRule, CellsOnTheMapEdgeAreReadAndOneBeyondIsAWall)
{
    // Candidates 0..2 lie beyond the right edge; candidate 3 is the top-right corner itself.
    Drive right(GridOf({".:", "X.", "XX"}), {.CarX = 1, .CarY = 2, .VelX = 1, .VelY = 0});
    EXPECT_EQ(right.Step(), StepOutcome::Moved);
    EXPECT_EQ(right.car.CarX, 2);
    EXPECT_EQ(right.car.CarY, 3);
    EXPECT_EQ(LinesOf(right.log), Lines{"0,1"});

    // With velocity (-1, -1) from (2, 2): the candidates are mirrored and (1, 1) is the only free one.
    Drive corner(GridOf({"XX", "XX", ".X"}), {.CarX = 2, .CarY = 2, .VelX = -1, .VelY = -1});
    EXPECT_EQ(corner.Step(), StepOutcome::Moved);
    EXPECT_EQ(corner.car.CarX, 1);
    EXPECT_EQ(corner.car.CarY, 1);
    // Candidate 4 keeps the velocity and also logs "0,0", so this line alone does not tell a move
    // from a stop.
    EXPECT_EQ(LinesOf(corner.log), Lines{"0,0"});
}

TEST(StepRule, PassesOverWallsBetweenOldAndNewPosition)
{
    // The vehicle goes from x = 2 to x = 5 although x = 3 and x = 4 are walls, since only the
    // target cells are examined and not the path between.
    Drive drive(GridOf({"XXXXXXXXX", "X.XX.X..X", "XXXXXXXXX"}), {.CarX = 2, .CarY = 2, .VelX = 3, .VelY = 0});
    // Centre (5, 2); candidates 0..3 are walls, candidate 4 keeps the velocity and lands beyond the walls.
    EXPECT_EQ(drive.Step(), StepOutcome::Moved);
    EXPECT_EQ(drive.car.CarX, 5);
    EXPECT_EQ(drive.car.VelX, 3);
    EXPECT_EQ(drive.At(5, 2), 'A');
}

TEST(StepRule, NegativeVelocityMirrorsTheOrderIntoTheDirectionOfTravel)
{
    struct MirrorCase {
        car::CarState before;
        car::CarState after;
        const char* line;
    };
    // Each axis is mirrored on its own, and a velocity of 0 counts as positive. In the last case
    // the velocity is (0, -1), so candidate 0 is the acceleration (1, -1): the centre (2, 3)
    // becomes the target (3, 2). The map is open, so candidate 0 wins in all three cases.
    const MirrorCase cases[] = {
        // Travelling left: candidate 0 means faster to the left and up.
        {{.CarX = 5, .CarY = 3, .VelX = -1, .VelY = 0},
         {.CarX = 3, .CarY = 4, .VelX = -2, .VelY = 1, .AccX = -1, .AccY = 1},
         "-1,1"},
        // Travelling left and down: faster on both.
        {{.CarX = 5, .CarY = 4, .VelX = -1, .VelY = -1},
         {.CarX = 3, .CarY = 2, .VelX = -2, .VelY = -2, .AccX = -1, .AccY = -1},
         "-1,-1"},
        // Travelling down only.
        {{.CarX = 2, .CarY = 4, .VelX = 0, .VelY = -1},
         {.CarX = 3, .CarY = 2, .VelX = 1, .VelY = -2, .AccX = 1, .AccY = -1},
         "1,-1"},
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << testing::PrintToString(c.before));
        Drive drive(GridOf({".......", ".......", ".......", ".......", ".......", "......."}), c.before);
        EXPECT_EQ(drive.Step(), StepOutcome::Moved);
        EXPECT_EQ(drive.car, c.after);
        EXPECT_EQ(drive.At(c.after.CarX, c.after.CarY), 'A');
        EXPECT_EQ(LinesOf(drive.log), Lines{c.line});
    }
}

TEST(StepRule, DriveLeftAndDownEndsOnEveryCellItReadAndReplaysFromRest)
{
    // A corridor from the top right to the goal at the bottom left.
    Drive drive(GridOf({
        "XXXXXXXX",
        "XXXXX.SX",
        "XXXX..XX",
        "XXX..XXX",
        "XX..XXXX",
        "XC.XXXXX",
        "XXXXXXXX",
    }));
    ASSERT_TRUE(car::LocateStart(drive.car, drive.grid));
    const car::CarState start = drive.car;

    std::vector<StepOutcome> outcomes;
    std::vector<map::MapPoint> positions;
    bool travelledLeftAndDown = false;
    // The limit of 40 steps keeps the test finite if the vehicle never reaches the goal; the check
    // after the loop then fails.
    for (int step = 0; step < 40 && (outcomes.empty() || outcomes.back() != StepOutcome::Goal); ++step) {
        SCOPED_TRACE(testing::Message() << "move " << step + 1);
        // The step overwrites a free cell with A, so the character it read can only be checked in
        // a copy taken beforehand.
        const map::Grid before = drive.grid;
        const StepOutcome outcome = drive.Step();
        ASSERT_NE(outcome, StepOutcome::Nothing);
        travelledLeftAndDown = travelledLeftAndDown || (drive.car.VelX < 0 && drive.car.VelY < 0);
        // This must hold before the position is turned into a grid index on the next line.
        ASSERT_TRUE(map::IsInsideMap(drive.car.CarX, drive.car.CarY, drive.grid.ColCount(), drive.grid.RowCount()));
        const map::GridIndex cell = map::ToGridIndex({drive.car.CarX, drive.car.CarY}, drive.grid.RowCount());
        if (outcome == StepOutcome::Moved) {
            EXPECT_TRUE(before.CharAt(cell.col, cell.row) == '.' || before.CharAt(cell.col, cell.row) == ':');
            EXPECT_EQ(drive.grid.CharAt(cell.col, cell.row), 'A');
        } else if (outcome == StepOutcome::Goal) {
            EXPECT_EQ(before.CharAt(cell.col, cell.row), 'C');
        }
        outcomes.push_back(outcome);
        positions.push_back({drive.car.CarX, drive.car.CarY});
    }
    ASSERT_EQ(outcomes.back(), StepOutcome::Goal);
    EXPECT_TRUE(travelledLeftAndDown);
    // The last move starts at (3, 3) with velocity (-2, -2), so the centre is (1, 1). The goal at
    // (2, 2) is reached with the acceleration (1, 1), which both mirrored axes put last, as
    // candidate 8.
    EXPECT_EQ(positions, (std::vector<map::MapPoint>{{6, 6}, {5, 5}, {3, 3}, {2, 2}}));
    // Faster to the left, faster down, faster on both, then braking onto the goal.
    EXPECT_EQ(LinesOf(drive.log), (Lines{"-1,0", "0,-1", "-1,-1", "1,1"}));

    // Replaying the logged accelerations from rest at the start gives the same positions.
    ASSERT_EQ(drive.log.Count(), positions.size());
    car::CarState replay = start;
    for (std::size_t i = 0; i < drive.log.Count(); ++i) {
        const std::string line(drive.log.Line(i));
        const auto comma = line.find(',');
        // The outcome has to be consulted because a stop and a move at constant velocity share the
        // line "0,0". Read as an acceleration, a stop's line would let the replay keep rolling.
        if (outcomes[i] == StepOutcome::Stopped) {
            replay.VelX = replay.VelY = 0;
        } else {
            // The velocity changes first and the new velocity then moves the position. From (7, 6)
            // at rest, "-1,0" gives velocity (-1, 0) and position (6, 6), and "0,-1" then gives
            // (-1, -1) and (5, 5).
            replay.VelX += std::stoi(line.substr(0, comma));
            replay.VelY += std::stoi(line.substr(comma + 1));
            replay.CarX += replay.VelX;
            replay.CarY += replay.VelY;
        }
        EXPECT_EQ((map::MapPoint{replay.CarX, replay.CarY}), positions[i]) << "move " << i + 1;
    }
}

TEST(StepRule, AfterTheGoalTheNextStepStartsFromTheGoalWithItsVelocity)
{
    Drive drive(GridOf({"....", ".C..", "....", "...."}), {.CarX = 1, .CarY = 1, .VelX = 1, .VelY = 1});
    // Centre (2, 2); the goal (2, 3) is candidate 3.
    ASSERT_EQ(drive.Step(), StepOutcome::Goal);
    // Reaching the goal does not bring the vehicle to rest: the velocity (1, 2) is kept and
    // carries into the next step.
    EXPECT_EQ(drive.car, (car::CarState{.CarX = 2, .CarY = 3, .VelX = 1, .VelY = 2, .AccX = 0, .AccY = 1}));
    EXPECT_EQ(drive.Step(), StepOutcome::Moved); // from the goal: centre (3, 5) is outside; (4, 4) is free
    // Candidates 0 and 1 have y = 6 and y = 5 on a map four rows high, so candidate 2 at (4, 4) is
    // the first one inside.
    EXPECT_EQ(drive.car.CarX, 4);
    EXPECT_EQ(drive.car.CarY, 4);
}
