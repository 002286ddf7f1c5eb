// The platform mathematics library's 32-bit xorshift generator, compiled in.
//
//   step(s):  s ^= s << 13;  s ^= s >> 17;  s ^= s << 5
//
// State 0 is invalid: construction refuses it, a step never maps a non-zero
// state to 0, and every draw checks for it. A draw takes the current state,
// then steps.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/Abort.h"

namespace Kovrel {

struct Random {
    uint32_t state;  // 0: never 0 for a valid generator

    // Any non-zero constant serves; the same on every call.
    static constexpr uint32_t kInitState = 0x6E624EB7u;

    static uint32_t Step(uint32_t s) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }

    // Construction from a seed: 0 aborts, else the seed after one step.
    static Random Create(uint32_t seed) {
        if (seed == 0) Abort(kArgumentException, "Seed must be non-zero");
        return Random{Step(seed)};
    }

    void InitState() { state = kInitState; }

    uint32_t NextState() {
        if (state == 0) Abort(kArgumentException, "Invalid state 0. Random object has not been properly initialized");
        const uint32_t current = state;
        state = Step(state);
        return current;
    }

    // [0, 1): the top 23 bits of the state as the fraction of a float in [1, 2), less 1.
    float NextFloat() {
        const uint32_t bits = 0x3F800000u | (NextState() >> 9);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value - 1.0f;
    }

    // [min, max) as min + r * (max - min); the system only uses [-1, 1),
    // where this is (r + r) + (-1), both additions exact.
    float NextFloat(float min, float max) {
        const float r = NextFloat();
        return r * (max - min) + min;
    }

    // [0, max): the high word of state * max; max < 0 aborts, max 0 gives 0.
    int32_t NextInt(int32_t max) {
        if (max < 0) Abort(kArgumentException, "min must be less than or equal to max");
        const uint64_t u = NextState();
        return static_cast<int32_t>((u * static_cast<uint64_t>(static_cast<uint32_t>(max))) >> 32);
    }
};
static_assert(sizeof(Random) == 4);

}  // namespace Kovrel
