// Constants shared by the easing and vibration functions, given by their
// bits (the decimal beside each is the shortest one that reads back to it).
#pragma once

#include <bit>

namespace Kovrel {

inline constexpr float kPi = std::bit_cast<float>(0x40490FDBu);  // 3.1415927

}  // namespace Kovrel
