#pragma once
// Map coordinates: (x, y), 1-based, x from the left, y from the bottom.
// Grid indices: (col, row), 0-based, col from the left, row from the top.

namespace map {

struct MapPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct GridIndex {
    int col = 0;
    int row = 0;
    friend bool operator==(const GridIndex&, const GridIndex&) = default;
};

// rowCount >= 1
constexpr GridIndex ToGridIndex(MapPoint p, int rowCount)
{
    return {p.x - 1, rowCount - p.y};
}
constexpr MapPoint ToMapPoint(GridIndex g, int rowCount)
{
    return {g.col + 1, rowCount - g.row};
}

// True when (x, y) names a cell of a colCount x rowCount map. 64-bit so that no sum of car state overflows.
constexpr bool IsInsideMap(long long x, long long y, int colCount, int rowCount)
{
    return x >= 1 && x <= colCount && y >= 1 && y <= rowCount;
}

} // namespace map
