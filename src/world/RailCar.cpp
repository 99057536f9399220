#include "world/RailCar.h"

namespace Rail {

Car::~Car() = default;

} // namespace Rail
