// A small deterministic generator (SplitMix64), the same on every platform:
// the seeded source of every random scene in the tests, benchmarks and demo.
#pragma once

#include <cstdint>

namespace testing_support {

struct SplitMix64 {
    uint64_t state;
    explicit SplitMix64(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1) with 24 random bits.
    float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    int32_t Int(int32_t lo, int32_t hiInclusive) {
        return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hiInclusive - lo + 1));
    }
    bool Chance(float probability) { return Unit() < probability; }
};

}  // namespace testing_support
