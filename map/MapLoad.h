#pragma once
#include "map/Grid.h"
#include "map/TextLines.h"

namespace map {

inline constexpr std::size_t MaxMapRows = 255;

// The shape check and the fill. Passes when there are at most MaxMapRows lines, all as long as the
// first; then sets RowCount, then ColCount, and writes every character into its cell, rows top down.
// Returns false and leaves the grid untouched when the check fails.
bool LoadMapIntoGrid(const TextLines& lines, Grid& grid);

} // namespace map
