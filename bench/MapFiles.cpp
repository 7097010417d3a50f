/*
 * Builds the benchmark maps as text and writes them to a temporary folder, whose paths MapFiles
 * keeps for the figures to load.
 */
#include "MapFiles.h"

#include <cstdint>
#include <cstdlib>

namespace bench {

std::string LargestMapText()
{
    std::string text;
    text.reserve(static_cast<std::size_t>(LargestRows) * (LargestCols + 2));
    // A fixed sequence, so that every run drives on the same map.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    for (int row = 0; row < LargestRows; ++row) {
        for (int col = 0; col < LargestCols; ++col) {
            const bool edge = row == 0 || col == 0 || row == LargestRows - 1 || col == LargestCols - 1;
            // Rows up to 5 and columns up to 8 stay free, except the edge, which is tested first.
            const bool nearStart = std::abs(row - LargestMapStart.row) <= 3 && std::abs(col - LargestMapStart.col) <= 6;
            char c = '.';
            if (edge)
                c = 'X';
            else if (row == LargestMapStart.row && col == LargestMapStart.col)
                c = 'S';
            else if (row == LargestRows - 3 && col == LargestCols - 3)
                c = 'C';
            else if (!nearStart) {
                // A roll is 0 to 255, so about a tenth become walls and a tenth ':'. Only these
                // cells draw one: changing the cases above shifts all later cells.
                const std::uint32_t roll = next();
                c = roll < 26 ? 'X' : roll < 52 ? ':' : '.';
            }
            text.push_back(c);
        }
        text += "\r\n";
    }
    return text;
}

std::string SmallMapText()
{
    return "XXXXX\r\nXS.CX\r\nXXXXX\r\n";
}

// The folder is declared first, so it exists before the files are written.
MapFiles::MapFiles()
    : largest_(folder_.Write("largest.txt", LargestMapText()).string()),
      small_(folder_.Write("small.txt", SmallMapText()).string())
{
}

} // namespace bench
