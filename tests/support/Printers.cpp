#include "Printers.h"

#include <ostream>

namespace car {

void PrintTo(StepOutcome outcome, std::ostream* out)
{
    switch (outcome) {
    case StepOutcome::Goal:
        *out << "Goal";
        return;
    case StepOutcome::Stopped:
        *out << "Stopped";
        return;
    case StepOutcome::Moved:
        *out << "Moved";
        return;
    case StepOutcome::Nothing:
        *out << "Nothing";
        return;
    }
    *out << "StepOutcome(" << static_cast<int>(outcome) << ")";
}

void PrintTo(const CarState& car, std::ostream* out)
{
    *out << "{.CarX = " << car.CarX << ", .CarY = " << car.CarY << ", .VelX = " << car.VelX << ", .VelY = " << car.VelY
         << ", .AccX = " << car.AccX << ", .AccY = " << car.AccY << "}";
}

} // namespace car

namespace map {

void PrintTo(const MapPoint& point, std::ostream* out)
{
    *out << "{.x = " << point.x << ", .y = " << point.y << "}";
}

void PrintTo(const GridIndex& index, std::ostream* out)
{
    *out << "{.col = " << index.col << ", .row = " << index.row << "}";
}

} // namespace map
