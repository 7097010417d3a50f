#include "car/CarState.h"

namespace car {

CarState Car;

} // namespace car
