#pragma once
// The characters of a map. Compared exactly, case included.

namespace map {

inline constexpr char Wall = 'X';     // forbidden cell
inline constexpr char Path = '.';     // path
inline constexpr char SafePath = ':'; // safe but long path
inline constexpr char Start = 'S';    // start cell
inline constexpr char Goal = 'C';     // goal
inline constexpr char Track = 'A';    // cell the trasobot has passed

// How the vehicle's rule sorts them: a free cell may be moved onto; a blocked one counts towards a stop
// (outside the map reads as a wall). The goal is neither, and every other character is neither too.
constexpr bool IsFree(char c)
{
    return c == Path || c == SafePath;
}
constexpr bool IsBlocked(char c)
{
    return c == Wall || c == Start || c == Track;
}

} // namespace map
