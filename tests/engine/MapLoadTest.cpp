/*
 * Feeds map texts from memory through the line reader and into a grid, then checks the grid's
 * size, cells and coordinates. A text loads when its lines are equally long and number at most
 * 255; otherwise the load returns false and the grid keeps its old content. A load changes the
 * size and overwrites the cells its lines cover, so cells of an earlier, larger map stay stored
 * beyond the new edge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "map/Coordinates.h"
#include "map/MapLoad.h"
#include "map/MapReader.h"

using testing_support::GridOf;
using testing_support::MemorySource;
using testing_support::RowsOf;
using Rows = std::vector<std::string>;

namespace {

map::TextLines LinesFrom(const std::string& bytes)
{
    MemorySource source(bytes);
    return map::ReadLines(source);
}

std::string Repeat(const std::string& line, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

// One map text and the verdict expected for it. Failing cases carry 0, 0 as the size, which the
// test does not read.
struct ShapeCase {
    const char* name;
    std::string bytes;
    bool passes;
    int cols; // the grid's size after a pass
    int rows;
    friend void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }
};

class ShapeCheck : public testing::TestWithParam<ShapeCase> {};

} // namespace

TEST_P(ShapeCheck, PassesOrLeavesTheGridUntouched)
{
    const ShapeCase& c = GetParam();
    // The grid starts with known content, so a rejected text that had changed even one cell or
    // count would show.
    map::Grid grid = GridOf({"ab", "cd"});
    const bool passed = map::LoadMapIntoGrid(LinesFrom(c.bytes), grid);
    ASSERT_EQ(passed, c.passes);
    if (c.passes) {
        EXPECT_EQ(grid.ColCount(), c.cols);
        EXPECT_EQ(grid.RowCount(), c.rows);
    } else {
        EXPECT_EQ(RowsOf(grid), (Rows{"ab", "cd"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    MapFile, ShapeCheck,
    testing::Values(ShapeCase{"three_lines_crlf", "XXXXX\r\nXS.CX\r\nXXXXX\r\n", true, 5, 3},
                    ShapeCase{"three_lines_lf", "XXXXX\nXS.CX\nXXXXX", true, 5, 3},
                    ShapeCase{"three_lines_cr", "XXXXX\rXS.CX\rXXXXX\r", true, 5, 3},
                    ShapeCase{"lf_cr_makes_empty_lines", "XXXXX\n\rXS.CX\n\rXXXXX", false, 0, 0},
                    ShapeCase{"one_end_too_many", "XXXXX\r\nXS.CX\r\nXXXXX\r\n\r\n", false, 0, 0},
                    ShapeCase{"255_lines", Repeat("X.X\r\n", 255), true, 3, 255},
                    ShapeCase{"256_lines", Repeat("X.X\r\n", 256), false, 0, 0},
                    ShapeCase{"first_line_shorter", "XXXX\r\nXS.CX\r\nXXXXX", false, 0, 0},
                    ShapeCase{"middle_line_longer", "XXXXX\r\nXS.CXX\r\nXXXXX", false, 0, 0},
                    ShapeCase{"last_line_shorter", "XXXXX\r\nXS.CX\r\nXXXX", false, 0, 0},
                    ShapeCase{"trailing_space", "XXXXX\r\nXS.CX \r\nXXXXX", false, 0, 0},
                    ShapeCase{"byte_order_mark", "\xEF\xBB\xBFXXXXX\r\nXS.CX\r\nXXXXX", false, 0, 0},
                    ShapeCase{"zero_bytes", "", true, 1, 1},
                    ShapeCase{"three_bare_line_ends", "\r\n\r\n\r\n", true, 1, 3},
                    ShapeCase{"lines_of_5000_load_as_4096", Repeat(std::string(5000, '.') + "\n", 3), true, 4096, 3}),
    [](const testing::TestParamInfo<ShapeCase>& param) { return std::string(param.param.name); });

TEST(MapLoad, ThreeLineMapLandsInItsCellsAndCoordinates)
{
    map::Grid grid;
    ASSERT_TRUE(map::LoadMapIntoGrid(LinesFrom("XXXXX\r\nXS.CX\r\nXXXXX"), grid));
    EXPECT_EQ(RowsOf(grid), (Rows{"XXXXX", "XS.CX", "XXXXX"}));
    EXPECT_EQ(grid.Cells(1, 1), "S");
    // Map points count from 1 with y upwards, grid indexes from 0 with rows downwards: x = col + 1
    // and y = rows - row. With 3 rows, column 1 of row 1 becomes (2, 3 - 1) = (2, 2).
    EXPECT_EQ(map::ToMapPoint({1, 1}, grid.RowCount()), (map::MapPoint{2, 2}));
    EXPECT_EQ(map::ToMapPoint({3, 1}, grid.RowCount()), (map::MapPoint{4, 2}));
    EXPECT_EQ(map::ToGridIndex({1, 1}, grid.RowCount()), (map::GridIndex{0, 2}));
}

TEST(MapLoad, EmptyMapsWriteNoCell)
{
    map::Grid grid;
    ASSERT_TRUE(map::LoadMapIntoGrid(LinesFrom(""), grid));
    EXPECT_EQ(grid.Cells(0, 0), ""); // empty before the first load, and nothing was written

    ASSERT_TRUE(map::LoadMapIntoGrid(LinesFrom("\r\n\r\n\r\n"), grid));
    // A cell without text appears as "_" in the row texts, which tells it apart from a written
    // character.
    EXPECT_EQ(RowsOf(grid), (Rows{"_", "_", "_"}));
}

TEST(MapLoad, SmallerMapsShowOnlyTheirCellsAndLaterTheOldOnesAgain)
{
    map::Grid grid;
    std::string tenByTen;
    for (int row = 0; row < 10; ++row)
        tenByTen += std::string(10, static_cast<char>('a' + row)) + "\r\n";
    ASSERT_TRUE(map::LoadMapIntoGrid(LinesFrom(tenByTen), grid));
    ASSERT_TRUE(map::LoadMapIntoGrid(LinesFrom("S....\r\n.....\r\n.....\r\n.....\r\n....C\r\n"), grid));
    EXPECT_EQ(RowsOf(grid), (Rows{"S....", ".....", ".....", ".....", "....C"}));

    ASSERT_TRUE(map::LoadMapIntoGrid(LinesFrom(""), grid));
    // The empty text shrinks the grid to 1 x 1 but writes nothing, so the S of the previous map
    // still stands in the corner.
    EXPECT_EQ(RowsOf(grid), Rows{"S"});

    // The 10 x 10 map's cells beyond the 5 x 5 one were never overwritten.
    grid.SetColCount(10);
    grid.SetRowCount(10);
    // Row 9 of the first map was filled with 'a' + 9 = 'j', while (4, 4) belongs to the 5 x 5 map
    // that was written over it.
    EXPECT_EQ(grid.Cells(9, 9), "j");
    EXPECT_EQ(grid.Cells(4, 4), "C");
}

TEST(MapLoad, SetsRowCountBeforeColCount)
{
    struct SizeRecorder : map::GridListener {
        const map::Grid* grid = nullptr;
        std::vector<std::pair<int, int>> sizes;
        void GridResized() override { sizes.emplace_back(grid->ColCount(), grid->RowCount()); }
        void CellsChanged(int, int, int) override {}
    } recorder;
    map::Grid grid;
    recorder.grid = &grid;
    grid.SetListener(&recorder);
    ASSERT_TRUE(map::LoadMapIntoGrid(LinesFrom("XX\nXX\nXX\n"), grid));
    // The listener reads the grid during each notification, so the intermediate size 255 x 3 is
    // visible: the rows are already set while the columns still have their initial count.
    EXPECT_EQ(recorder.sizes, (std::vector<std::pair<int, int>>{{255, 3}, {2, 3}}));
    grid.SetListener(nullptr);
}
