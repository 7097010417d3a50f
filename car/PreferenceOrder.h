#pragma once
// The window's fixed order of preference over the nine accelerations: faster on both axes first,
// slower on both last. The step rule takes the first free candidate in this order; the planner tries
// moves in it, so that among equally short routes the one the window would like wins.
#include <array>
#include <cstdint>

namespace car {

struct Acceleration {
    std::int32_t x;
    std::int32_t y;
};

inline constexpr std::array<Acceleration, 9> PreferenceOrder = {{
    {1, 1},
    {1, 0},
    {1, -1},
    {0, 1},
    {0, 0},
    {0, -1},
    {-1, 1},
    {-1, 0},
    {-1, -1},
}};

} // namespace car
