#pragma once
// How each map character is painted: by the window's grid and by the pictures of trasobot-cli alike.
// Plain 0xRRGGBB values without a toolkit, so that the command line, which has no Qt, paints as the
// window does. Quiet colours that still tell walls from paths, and start, goal and track from
// everything, at a glance; every glyph at least 4.5:1 against its cell.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "map/MapChars.h"

namespace map {

struct CellLook {
    char character;
    std::uint32_t background; // 0xRRGGBB
    std::uint32_t glyph;      // 0xRRGGBB
};

// One look per row of MapChars, in its order.
inline constexpr std::array<CellLook, MapChars.size()> CellLooks = {{
    {Wall, 0x3b4252, 0xb4bcc8},
    {Path, 0xf6f3ec, 0x6b665c},
    {SafePath, 0xd6e9cc, 0x48653f},
    {Start, 0x2f6fd0, 0xffffff},
    {Goal, 0xd23f31, 0xffffff},
    {Track, 0xf2b62e, 0x4a3400},
}};

constexpr bool LooksFollowMapChars()
{
    for (std::size_t i = 0; i < CellLooks.size(); ++i) {
        if (CellLooks[i].character != MapChars[i].character)
            return false;
    }
    return true;
}
static_assert(LooksFollowMapChars(), "a map character without its look, or a look out of the table's order");

// The look of `c`; none for a character without a meaning of its own.
constexpr std::optional<CellLook> LookOf(char c)
{
    const std::optional<std::size_t> index = MapCharIndex(c);
    if (!index)
        return std::nullopt;
    return CellLooks[*index];
}

} // namespace map
