#pragma once
// The characters of a map. Compared exactly, case included.

namespace map {

inline constexpr char Wall = 'X';     // forbidden cell
inline constexpr char Path = '.';     // path
inline constexpr char SafePath = ':'; // safe but long path
inline constexpr char Start = 'S';    // start cell
inline constexpr char Goal = 'C';     // goal
inline constexpr char Track = 'A';    // cell the trasobot has passed

} // namespace map
