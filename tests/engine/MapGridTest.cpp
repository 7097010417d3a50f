/*
 * Fixes the size and storage rules of the map grid by changing its counts, writing cells and
 * reading them back. Cells are addressed as column then row, both from 0. The counts bound only
 * the visible area: a cell's text stays stored when the grid shrinks past it. A listener is told
 * of size changes and of written cells.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "TestSupport.h"
#include "map/Grid.h"

using testing_support::RowsOf;

TEST(MapGrid, StartsAs255By255EmptyCells)
{
    const map::Grid grid;
    EXPECT_EQ(grid.ColCount(), 255);
    EXPECT_EQ(grid.RowCount(), 255);
    EXPECT_EQ(grid.Cells(0, 0), "");
    EXPECT_EQ(grid.Cells(254, 254), "");
    EXPECT_EQ(grid.CharAt(254, 254), '\0');
}

TEST(MapGrid, CountsBelowOneBecomeOne)
{
    map::Grid grid;
    grid.SetColCount(0);
    grid.SetRowCount(-7);
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(grid.RowCount(), 1);
}

TEST(MapGrid, CellTextsSurviveShrinkingAndShowAgainWhenCovered)
{
    map::Grid grid;
    grid.SetCell(10, 3, 'X');
    grid.SetCell(0, 0, 'S');
    grid.SetColCount(2);
    grid.SetRowCount(2);
    EXPECT_EQ(grid.Cells(0, 0), "S");
    grid.SetColCount(4096);
    grid.SetRowCount(5);
    EXPECT_EQ(grid.Cells(10, 3), "X");
    // Column 4000 became visible only by growing and was never written, so it reads as empty.
    EXPECT_EQ(grid.Cells(4000, 4), "");
}

TEST(MapGrid, GrowingTheStoreKeepsEveryCellInPlace)
{
    map::Grid grid;
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.SetRowCells(0, "abc");
    grid.SetRowCells(1, "def");
    grid.SetColCount(300);
    grid.SetRowCount(300);
    grid.SetCell(299, 299, 'z');
    grid.SetColCount(3);
    grid.SetRowCount(2);
    EXPECT_EQ(RowsOf(grid), (std::vector<std::string>{"abc", "def"}));
    // The read goes past the visible 3 x 2 area and still finds the stored text.
    EXPECT_EQ(grid.Cells(299, 299), "z");
}

namespace {
struct RecordingListener : map::GridListener {
    int resized = 0;
    std::vector<std::pair<int, int>> cells; // (col, row) of each change, count folded into col
    void GridResized() override { ++resized; }
    void CellsChanged(int col, int row, int count) override
    {
        for (int i = 0; i < count; ++i)
            cells.emplace_back(col + i, row);
    }
};
} // namespace

TEST(MapGrid, ListenerHearsRealSizeChangesAndEveryWrittenCell)
{
    map::Grid grid;
    RecordingListener listener;
    grid.SetListener(&listener);
    grid.SetColCount(255); // the current value: no change
    grid.SetRowCount(0);
    grid.SetRowCount(1); // already clamped to 1
    // Only the step from 255 rows to 1 counts; 0 is clamped to 1, so the following 1 changes
    // nothing.
    EXPECT_EQ(listener.resized, 1);
    grid.SetCell(2, 0, 'A');
    grid.SetRowCells(0, "XY");
    EXPECT_EQ(listener.cells, (std::vector<std::pair<int, int>>{{2, 0}, {0, 0}, {1, 0}}));
    // The listener is declared after the grid and is destroyed first, so it is detached before the
    // grid could be left with a dangling pointer.
    grid.SetListener(nullptr);
}
