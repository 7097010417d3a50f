#pragma once
#include <cstdint>

namespace car {

// The vehicle: position in map coordinates, velocity in cells per move, acceleration of the latest move.
struct CarState {
    std::int32_t CarX = 0;
    std::int32_t CarY = 0;
    std::int32_t VelX = 0;
    std::int32_t VelY = 0;
    std::int32_t AccX = 0;
    std::int32_t AccY = 0;
    friend bool operator==(const CarState&, const CarState&) = default;
};

// The one vehicle of the program, zero at start.
extern CarState Car;

} // namespace car
