#pragma once
// The maps the benchmarks drive on, written once into a temporary folder: the largest map the program
// accepts and the smallest one with a start, a path and a goal.
#include <string>

#include "TestSupport.h"
#include "map/Coordinates.h"

namespace bench {

inline constexpr int LargestCols = 4096;
inline constexpr int LargestRows = 255;

// The largest map: walls round the edge, a mix of paths, safe paths and walls inside, CR LF line ends as
// on the competition's server. The start lies near the top left, in view of a freshly loaded window,
// with free cells all round it; the goal near the bottom right.
std::string LargestMapText();
inline constexpr map::GridIndex LargestMapStart{2, 2};

// XXXXX / XS.CX / XXXXX
std::string SmallMapText();
inline constexpr map::GridIndex SmallMapStart{1, 1};

class MapFiles {
public:
    MapFiles();
    MapFiles(const MapFiles&) = delete;
    MapFiles& operator=(const MapFiles&) = delete;

    const std::string& Largest() const { return largest_; }
    const std::string& Small() const { return small_; }

private:
    testing_support::TemporaryFolder folder_;
    std::string largest_;
    std::string small_;
};

} // namespace bench
