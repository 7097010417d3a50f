/*
 * Turns equally long lines into grid cells, measuring every line before the grid is first touched.
 */
#include "map/MapLoad.h"

namespace map {

bool LoadMapIntoGrid(const TextLines& lines, Grid& grid)
{
    const std::size_t height = lines.Count();
    if (height > MaxMapRows)
        return false;
    const std::size_t width = height == 0 ? 0 : lines.LineLength(0);
    for (std::size_t i = 1; i < height; ++i)
        if (lines.LineLength(i) != width)
            return false;

    grid.SetRowCount(static_cast<int>(height));
    grid.SetColCount(static_cast<int>(width));
    // With no characters to write, the setters have still raised a zero size to 1, and stored
    // cells keep their old text.
    if (width == 0)
        return true;
    int row = 0;
    lines.ForEachLine([&](std::string_view line) { grid.SetRowCells(row++, line); });
    return true;
}

} // namespace map
