#include "map/Grid.h"

#include <algorithm>
#include <cstring>

namespace map {

void Grid::SetColCount(int count)
{
    count = std::max(count, 1);
    if (count == colCount_)
        return;
    colCount_ = count;
    if (listener_)
        listener_->GridResized();
}

void Grid::SetRowCount(int count)
{
    count = std::max(count, 1);
    if (count == rowCount_)
        return;
    rowCount_ = count;
    if (listener_)
        listener_->GridResized();
}

char Grid::CharAt(int col, int row) const
{
    if (col < 0 || row < 0 || col >= storedCols_ || row >= storedRows_)
        return '\0';
    return StoredRow(row)[col];
}

std::string Grid::Cells(int col, int row) const
{
    const char c = CharAt(col, row);
    return c == '\0' ? std::string() : std::string(1, c);
}

void Grid::SetCell(int col, int row, char c)
{
    EnsureStored(col, row);
    cells_[static_cast<std::size_t>(row) * storedCols_ + col] = c;
    if (listener_)
        listener_->CellsChanged(col, row, 1);
}

void Grid::SetRowCells(int row, std::string_view chars)
{
    if (chars.empty())
        return;
    const int count = static_cast<int>(chars.size());
    EnsureStored(count - 1, row);
    std::memcpy(cells_.data() + static_cast<std::size_t>(row) * storedCols_, chars.data(), chars.size());
    if (listener_)
        listener_->CellsChanged(0, row, count);
}

std::optional<GridIndex> Grid::LastInColumnOrder(char c) const
{
    const int cols = std::min(colCount_, storedCols_);
    const int rows = std::min(rowCount_, storedRows_);
    std::optional<GridIndex> last;
    // Row by row through the row-major store: a hit wins when its column is at least the best one so
    // far, since a later row in the same column comes later in column order.
    for (int row = 0; row < rows; ++row) {
        const char* begin = StoredRow(row);
        const void* hit = ::memrchr(begin, c, static_cast<std::size_t>(cols));
        if (!hit)
            continue;
        const int col = static_cast<int>(static_cast<const char*>(hit) - begin);
        if (!last || col >= last->col)
            last = GridIndex{col, row};
    }
    return last;
}

void Grid::EnsureStored(int col, int row)
{
    if (col < storedCols_ && row < storedRows_)
        return;
    // Grow to the whole grid at once, so that filling a map row by row allocates only once.
    const int cols = std::max({storedCols_, col + 1, colCount_});
    const int rows = std::max({storedRows_, row + 1, rowCount_});
    std::vector<char> grown(static_cast<std::size_t>(cols) * rows, '\0');
    for (int r = 0; r < storedRows_; ++r)
        std::memcpy(grown.data() + static_cast<std::size_t>(r) * cols, StoredRow(r),
                    static_cast<std::size_t>(storedCols_));
    cells_ = std::move(grown);
    storedCols_ = cols;
    storedRows_ = rows;
}

} // namespace map
