// RandomHelper: every random choice is a pure function of a seed and a time.
//
//   hash = 0; append(seed, 4 bytes); append(time, 8 bytes)     (host hash)
//   fold = lo32(w0 ^ w1) ^ hi32(w0 ^ w1)
//   generator = Random::Create(fold != 0 ? fold : 0x9E3779B9)
//
// A fresh generator per evaluation keeps the jobs free of shared random state.
// A fold of 0 is an ordinary hash result (about one (seed, time) pair in
// 2^32), not a caller's mistake, so it is replaced by a fixed non-zero seed
// rather than refused: a valid motion never aborts its update job. The
// generator itself still refuses 0 for callers that construct it directly.
#pragma once

#include <cstdint>

#include "host/HostFunctions.h"
#include "host/HostTypes.h"
#include "host/Random.h"

namespace Kovrel {

struct RandomHelper {
    static uint32_t GetHash(uint32_t seed, double time) {
        auto append = Host::Bound<Host::Hash128ComputeFromPtrFn>(Host::kHash128ComputeFromPtr);
        Hash128 hash{0, 0};
        append(&seed, 0, 1, static_cast<int32_t>(sizeof(seed)), &hash);
        append(&time, 0, 1, static_cast<int32_t>(sizeof(time)), &hash);
        const uint64_t folded = hash.u64_0 ^ hash.u64_1;
        return static_cast<uint32_t>(folded) ^ static_cast<uint32_t>(folded >> 32);
    }

    // The seed used in place of a zero fold (the golden-ratio constant).
    static constexpr uint32_t kZeroFoldSeed = 0x9E3779B9u;

    static Random Create(uint32_t seed, double time) {
        const uint32_t fold = GetHash(seed, time);
        return Random::Create(fold != 0 ? fold : kZeroFoldSeed);
    }

    static float NextFloat(uint32_t seed, double time) {
        Random random = Create(seed, time);
        return random.NextFloat(-1.0f, 1.0f);
    }

    static Vector2 NextFloat2(uint32_t seed, double time) {
        Random random = Create(seed, time);
        const float x = random.NextFloat(-1.0f, 1.0f);
        const float y = random.NextFloat(-1.0f, 1.0f);
        return Vector2{x, y};
    }

    static Vector3 NextFloat3(uint32_t seed, double time) {
        Random random = Create(seed, time);
        const float x = random.NextFloat(-1.0f, 1.0f);
        const float y = random.NextFloat(-1.0f, 1.0f);
        const float z = random.NextFloat(-1.0f, 1.0f);
        return Vector3{x, y, z};
    }
};

}  // namespace Kovrel
