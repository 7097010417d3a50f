#pragma once
// The map grid: ColCount x RowCount cells, each holding an empty text or one character.
// The cell store does not depend on the size: cells outside the grid keep their text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/Coordinates.h"

namespace map {

// Told of every change, so that a view can repaint what changed.
class GridListener {
public:
    virtual ~GridListener() = default;
    virtual void GridResized() = 0;
    // Cells col .. col + count - 1 of `row` were written.
    virtual void CellsChanged(int col, int row, int count) = 0;
};

class Grid {
public:
    static constexpr int InitialSize = 255;

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    // Values below 1 become 1; setting the current value changes nothing.
    void SetColCount(int count);
    void SetRowCount(int count);

    // 0 <= col, 0 <= row (any size: cells beyond the grid keep their text). '\0' when never written.
    char CharAt(int col, int row) const;
    // The cell's text: empty or one character.
    std::string Cells(int col, int row) const;
    // 0 <= col, 0 <= row; c != '\0'.
    void SetCell(int col, int row, char c);
    // Writes chars[j] into column j of `row`, for every j, left to right.
    void SetRowCells(int row, std::string_view chars);

    // The cell holding exactly `c` that comes last when the grid is visited column by column, each
    // column top down: the right-most column holding one, and in it the lowest. One pass, row by row.
    std::optional<GridIndex> LastInColumnOrder(char c) const;

    // nullptr for none. The listener must outlive the grid or be reset.
    void SetListener(GridListener* listener) { listener_ = listener; }

private:
    void EnsureStored(int col, int row);
    const char* StoredRow(int row) const { return cells_.data() + static_cast<std::size_t>(row) * storedCols_; }

    int colCount_ = InitialSize;
    int rowCount_ = InitialSize;
    // Row-major store of storedCols_ x storedRows_ bytes; '\0' is the empty text.
    std::vector<char> cells_;
    int storedCols_ = 0;
    int storedRows_ = 0;
    GridListener* listener_ = nullptr;
};

} // namespace map
