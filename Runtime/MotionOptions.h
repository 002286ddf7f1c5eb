// Options records: the TOptions of MotionData<TValue, TOptions>. Written by
// the host, only read here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kovrel {

// No options; one byte, never read.
struct NoOptions {
    uint8_t unused;
};
static_assert(sizeof(NoOptions) == 1);

// How an interpolated int or long value becomes an integer; values 5..255
// behave as NearestEven.
enum class RoundingMode : uint8_t { NearestEven = 0, AwayFromZero = 1, TowardZero = 2, Ceiling = 3, Floor = 4 };

struct IntegerOptions {
    uint8_t RoundingMode;  // 0: a RoundingMode byte; nothing else is read
};
static_assert(sizeof(IntegerOptions) == 1);

// Punch: a damped cosine along EndValue, added to StartValue.
struct PunchOptions {
    int32_t Frequency;   // 0: half-waves of the cosine between progress 0 and 1
    float DampingRatio;  // 4: decay grows with Frequency x DampingRatio
};
static_assert(sizeof(PunchOptions) == 8 && offsetof(PunchOptions, DampingRatio) == 4);

// Shake: the punch oscillation scaled per component by random factors.
struct ShakeOptions {
    int32_t Frequency;    // 0: as PunchOptions
    float DampingRatio;   // 4: as PunchOptions
    uint32_t RandomSeed;  // 8: seed of the per-evaluation generator
};
static_assert(sizeof(ShakeOptions) == 12 && offsetof(ShakeOptions, RandomSeed) == 8);

}  // namespace Kovrel

#include "host/FixedString.h"

namespace Kovrel {

// ScrambleMode: which characters fill the positions not yet revealed.
enum class ScrambleMode : uint8_t { None = 0, Uppercase = 1, Lowercase = 2, Numerals = 3, All = 4, Custom = 5 };

// Options of every string motion.
struct StringOptions {
    uint8_t ScrambleMode;                    // 0: ScrambleMode byte, passed on unchanged
    uint8_t RichTextEnabled;                 // 1: bool, only bit 0 counts
    FixedString64Bytes CustomScrambleChars;  // 2: characters of ScrambleMode.Custom
    uint8_t padding[2];                      // 66: never read
    uint32_t RandomSeed;                     // 68: hashed with the motion time
};
static_assert(sizeof(StringOptions) == 72 && alignof(StringOptions) == 4);
static_assert(offsetof(StringOptions, RichTextEnabled) == 1 && offsetof(StringOptions, CustomScrambleChars) == 2 &&
              offsetof(StringOptions, RandomSeed) == 68);

}  // namespace Kovrel
