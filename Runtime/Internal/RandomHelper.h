// PLACEHOLDER: replaced by the random helper implementation.
#pragma once
#include "host/Random.h"
namespace Kovrel {
struct RandomHelper {};
}  // namespace Kovrel
