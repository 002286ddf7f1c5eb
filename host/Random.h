// PLACEHOLDER: the platform's 32-bit xorshift generator (replaced by its implementation).
#pragma once
#include <cstdint>
#include "host/Abort.h"
namespace Kovrel {
struct Random {
    uint32_t state;  // 0: never 0 for a valid generator
};
static_assert(sizeof(Random) == 4);
}  // namespace Kovrel
