#pragma once
// The characters of a map, in one table: what each means to the vehicle's rule and how the legend names
// it. Compared exactly, case included. The step rule, the route rules, the planner, the window's legend
// and its cell colours all read this table, so a character added here reaches every one of them.
#include <array>
#include <cstddef>
#include <optional>

namespace map {

// How the vehicle's rule sorts a cell: it drives onto a goal and ends there; a blocked cell counts towards
// a stop (outside the map reads as a wall); a free cell may be moved onto; any other character is neither
// blocked nor free.
enum class CellClass { Goal, Blocked, Free, Other };

struct MapChar {
    char character;
    CellClass cellClass;
    const char* legend; // the legend's text for it, UTF-8
};

inline constexpr char Wall = 'X';     // forbidden cell
inline constexpr char Path = '.';     // path
inline constexpr char SafePath = ':'; // safe but long path
inline constexpr char Start = 'S';    // start cell
inline constexpr char Goal = 'C';     // goal
inline constexpr char Track = 'A';    // cell the trasobot has passed

// In the legend's order.
inline constexpr std::array<MapChar, 6> MapChars = {{
    {Wall, CellClass::Blocked, "zakázané políčko"},
    {Path, CellClass::Free, "cesta"},
    {SafePath, CellClass::Free, "bezpečná, ale dlouhá cesta"},
    {Start, CellClass::Blocked, "start"},
    {Goal, CellClass::Goal, "cíl"},
    {Track, CellClass::Blocked, "místa, kde projel trasobot"},
}};

// The row of `c` in MapChars; none for a character without a meaning of its own.
constexpr std::optional<std::size_t> MapCharIndex(char c)
{
    for (std::size_t i = 0; i < MapChars.size(); ++i) {
        if (MapChars[i].character == c)
            return i;
    }
    return std::nullopt;
}

// Every byte's class, looked up in one step: the step rule and the planner ask it for every cell they read.
inline constexpr std::array<CellClass, 256> CellClasses = [] {
    std::array<CellClass, 256> classes{};
    classes.fill(CellClass::Other);
    for (const MapChar& mapChar : MapChars)
        classes[static_cast<unsigned char>(mapChar.character)] = mapChar.cellClass;
    return classes;
}();

constexpr CellClass ClassOf(char c)
{
    return CellClasses[static_cast<unsigned char>(c)];
}

constexpr bool IsGoal(char c)
{
    return ClassOf(c) == CellClass::Goal;
}
constexpr bool IsFree(char c)
{
    return ClassOf(c) == CellClass::Free;
}
constexpr bool IsBlocked(char c)
{
    return ClassOf(c) == CellClass::Blocked;
}

} // namespace map
