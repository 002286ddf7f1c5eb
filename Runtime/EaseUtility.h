// EaseUtility: the thirty built-in easing functions, the identity and the
// dispatcher that applies the one an Ease value names.
//
// An easing function maps loop progress x (0 at the start of a loop, 1 at its
// end) to eased progress; nothing is clamped, so back and elastic functions
// overshoot and inputs outside [0, 1] follow each formula as written.
//
// Every result is fixed to the bit:
//   - each step is one rounded 32-bit float operation, in the order written:
//     products and sums left to right, no contraction, no reassociation;
//     the only 64-bit step is OutBounce's third threshold test;
//   - squares and powers of x are chains of multiplications; powf is called
//     only for the 3rd/4th/5th powers of (1 - x), (2 - 2x) and (x - 1);
//   - constants are given by their bits (the decimal beside each is the
//     shortest one that reads back to them);
//   - x == 0 / x == 1 early-outs come before any other work (-0 == 0) and
//     return +0 / 1; threshold tests are strict, so x on a threshold (and NaN,
//     which fails every test) takes the later branch.
// Sine, cosine, power and base-2 exponential are libm's sinf, cosf, powf and
// exp2f (always called, never folded at build time); sqrt is the correctly
// rounded sqrtss.
//
// Evaluate(t, ease) is one dense switch: (uint32)(ease - 1) <= 29 selects a
// function, every other value (Linear 0, AnimationCurve 31, negatives, large
// values) returns t unchanged, bit for bit. The motion clock calls it for
// every motion on every frame, so everything here is inline and stateless.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "Runtime/Ease.h"
#include "Runtime/MathConstants.h"

namespace Kovrel::EaseUtility {

namespace Detail {

constexpr float F(uint32_t bits) { return std::bit_cast<float>(bits); }
constexpr double D(uint64_t bits) { return std::bit_cast<double>(bits); }

using Kovrel::kPi;                                // 3.1415927  pi
constexpr float kBack = F(0x3FD9CD60u);            // 1.70158    back overshoot c1
constexpr float kBackPlusOne = F(0x402CE6B0u);     // 2.70158    c1 + 1
constexpr float kBackInOut = F(0x402612FFu);       // 2.5949094  c1 * 1.525 = c2
constexpr float kBackInOutPlusOne = F(0x406612FFu);  // 3.5949094  c2 + 1
constexpr float kBackInOutTwice = F(0x40E612FFu);  // 7.189819   (c2 + 1) * 2
constexpr float kElastic = F(0x40060A92u);         // 2.0943952  2pi / 3
constexpr float kElasticInOut = F(0x3FB2B8C3u);    // 1.3962635  2 * 3.1415927 / 4.5 in float
constexpr float kBounce = F(0x40F20000u);          // 7.5625     bounce scale
constexpr float kBounceEdge1 = F(0x3EBA2E8Cu);     // 0.36363637 1 / 2.75
constexpr float kBounceEdge2 = F(0x3F3A2E8Cu);     // 0.72727275 2 / 2.75
constexpr double kBounceEdge3 = D(0x3FED1745D1745D17ull);  // 0.9090909090909091  2.5 / 2.75 (double)
constexpr float kBounceMid2 = F(0x3F0BA2E9u);      // 0.54545456 1.5 / 2.75
constexpr float kBounceMid3 = F(0x3F51745Du);      // 0.8181818  2.25 / 2.75
constexpr float kBounceMid4 = F(0x3F745D17u);      // 0.95454544 2.625 / 2.75

static_assert(std::bit_cast<uint32_t>(kBackPlusOne) == std::bit_cast<uint32_t>(kBack + 1.0f));
static_assert(std::bit_cast<uint32_t>(kBackInOutPlusOne) == std::bit_cast<uint32_t>(kBackInOut + 1.0f));
static_assert(std::bit_cast<uint32_t>(kBackInOutTwice) == std::bit_cast<uint32_t>(kBackInOutPlusOne * 2.0f));

// The platform routines, by name, so no overload or promotion to double can
// slip in.
inline float Sin(float y) { return ::sinf(y); }
inline float Cos(float y) { return ::cosf(y); }
inline float Pow(float base, float exponent) { return ::powf(base, exponent); }
inline float Exp2(float y) { return ::exp2f(y); }
inline float Sqrt(float y) { return std::sqrt(y); }

}  // namespace Detail

inline float Linear(float x) { return x; }

// --- sine ------------------------------------------------------------------

// 1 - cos(x * pi / 2)
inline float InSine(float x) { return 1.0f - Detail::Cos(x * Detail::kPi * 0.5f); }

// sin(x * pi / 2)
inline float OutSine(float x) { return Detail::Sin(x * Detail::kPi * 0.5f); }

// (cos(x * pi) - 1) * -0.5        (-0 at x = 0)
inline float InOutSine(float x) { return (Detail::Cos(x * Detail::kPi) - 1.0f) * -0.5f; }

// --- quad --------------------------------------------------------------------

inline float InQuad(float x) { return x * x; }

// 1 - (1 - x)^2
inline float OutQuad(float x) {
    const float u = 1.0f - x;
    return 1.0f - u * u;
}

// x < 0.5: 2x^2;  otherwise 1 - (2 - 2x)^2 / 2
inline float InOutQuad(float x) {
    if (x < 0.5f) return 2.0f * x * x;
    const float u = 2.0f - 2.0f * x;
    return 1.0f - u * u * 0.5f;
}

// --- cubic ---------------------------------------------------------------------

inline float InCubic(float x) { return x * x * x; }

// 1 - (1 - x)^3
inline float OutCubic(float x) { return 1.0f - Detail::Pow(1.0f - x, 3.0f); }

// x < 0.5: 4x^3;  otherwise 1 - (2 - 2x)^3 / 2
inline float InOutCubic(float x) {
    if (x < 0.5f) return 4.0f * x * x * x;
    return 1.0f - Detail::Pow(2.0f - 2.0f * x, 3.0f) * 0.5f;
}

// --- quart ---------------------------------------------------------------------

inline float InQuart(float x) { return x * x * x * x; }

// 1 - (1 - x)^4
inline float OutQuart(float x) { return 1.0f - Detail::Pow(1.0f - x, 4.0f); }

// x < 0.5: 8x^4;  otherwise 1 - (2 - 2x)^4 / 2
inline float InOutQuart(float x) {
    if (x < 0.5f) return 8.0f * x * x * x * x;
    return 1.0f - Detail::Pow(2.0f - 2.0f * x, 4.0f) * 0.5f;
}

// --- quint ---------------------------------------------------------------------

inline float InQuint(float x) { return x * x * x * x * x; }

// 1 - (1 - x)^5
inline float OutQuint(float x) { return 1.0f - Detail::Pow(1.0f - x, 5.0f); }

// x < 0.5: 16x^5;  otherwise 1 - (2 - 2x)^5 / 2
inline float InOutQuint(float x) {
    if (x < 0.5f) return 16.0f * x * x * x * x * x;
    return 1.0f - Detail::Pow(2.0f - 2.0f * x, 5.0f) * 0.5f;
}

// --- expo ------------------------------------------------------------------------

// x = 0: 0;  otherwise 2^(10x - 10)       (exactly 1 at x = 1 by itself)
inline float InExpo(float x) {
    if (x == 0.0f) return 0.0f;
    return Detail::Exp2(10.0f * x - 10.0f);
}

// x = 1: 1;  otherwise 1 - 2^(-10x)       (exactly 0 at x = 0 by itself)
inline float OutExpo(float x) {
    if (x == 1.0f) return 1.0f;
    return 1.0f - Detail::Exp2(-10.0f * x);
}

// x = 0: 0;  x = 1: 1;  x < 0.5: 2^(20x - 10) / 2;  otherwise (2 - 2^(10 - 20x)) / 2
inline float InOutExpo(float x) {
    if (x == 0.0f) return 0.0f;
    if (x == 1.0f) return 1.0f;
    if (x < 0.5f) return Detail::Exp2(20.0f * x - 10.0f) * 0.5f;
    return (2.0f - Detail::Exp2(10.0f - 20.0f * x)) * 0.5f;
}

// --- circ ------------------------------------------------------------------------

// 1 - sqrt(1 - x^2)
inline float InCirc(float x) { return 1.0f - Detail::Sqrt(1.0f - x * x); }

// sqrt(1 - (x - 1)^2)
inline float OutCirc(float x) {
    const float u = x - 1.0f;
    return Detail::Sqrt(1.0f - u * u);
}

// x < 0.5: (1 - sqrt(1 - (2x)^2)) / 2;  otherwise (sqrt(1 - (2 - 2x)^2) + 1) / 2
inline float InOutCirc(float x) {
    if (x < 0.5f) {
        const float u = 2.0f * x;
        return (1.0f - Detail::Sqrt(1.0f - u * u)) * 0.5f;
    }
    const float u = 2.0f - 2.0f * x;
    return (Detail::Sqrt(1.0f - u * u) + 1.0f) * 0.5f;
}

// --- elastic ---------------------------------------------------------------------

// x = 0: 0;  x = 1: 1;  otherwise -2^(10x - 10) * sin((10x - 10.75) * 2pi/3)
inline float InElastic(float x) {
    if (x == 0.0f) return 0.0f;
    if (x == 1.0f) return 1.0f;
    const float amplitude = -Detail::Exp2(10.0f * x - 10.0f);
    return amplitude * Detail::Sin((10.0f * x - 10.75f) * Detail::kElastic);
}

// x = 0: 0;  x = 1: 1;  otherwise 2^(-10x) * sin((10x - 0.75) * 2pi/3) + 1
inline float OutElastic(float x) {
    if (x == 0.0f) return 0.0f;
    if (x == 1.0f) return 1.0f;
    const float amplitude = Detail::Exp2(-10.0f * x);
    return amplitude * Detail::Sin((10.0f * x - 0.75f) * Detail::kElastic) + 1.0f;
}

// x = 0: 0;  x = 1: 1;  s = sin((20x - 11.125) * 2pi/4.5), computed once, then
//   x < 0.5: -2^(20x - 10) * s / 2;  otherwise 2^(10 - 20x) * s / 2 + 1
inline float InOutElastic(float x) {
    if (x == 0.0f) return 0.0f;
    if (x == 1.0f) return 1.0f;
    const float s = Detail::Sin((20.0f * x - 11.125f) * Detail::kElasticInOut);
    if (x < 0.5f) {
        const float amplitude = -Detail::Exp2(20.0f * x - 10.0f);
        return amplitude * s * 0.5f;
    }
    return Detail::Exp2(10.0f - 20.0f * x) * s * 0.5f + 1.0f;
}

// --- back ------------------------------------------------------------------------

// (c1 + 1) x^3 - c1 x^2
inline float InBack(float x) {
    return Detail::kBackPlusOne * x * x * x - Detail::kBack * x * x;
}

// 1 + (c1 + 1) (x - 1)^3 + c1 (x - 1)^2     powf gets a base in [-1, 0] on [0, 1]
inline float OutBack(float x) {
    const float u = x - 1.0f;
    return 1.0f + Detail::kBackPlusOne * Detail::Pow(u, 3.0f) + Detail::kBack * (u * u);
}

// x < 0.5: (2x)^2 ((c2 + 1) 2x - c2) / 2;  otherwise, w = 2x - 2: (w^2 ((c2 + 1) w + c2) + 2) / 2
inline float InOutBack(float x) {
    if (x < 0.5f) {
        const float u = 2.0f * x;
        return u * u * (Detail::kBackInOutTwice * x - Detail::kBackInOut) * 0.5f;
    }
    const float w = 2.0f * x - 2.0f;
    return (w * w * (Detail::kBackInOutPlusOne * w + Detail::kBackInOut) + 2.0f) * 0.5f;
}

// --- bounce ----------------------------------------------------------------------

// Four parabolas of scale 7.5625 that touch 1 at 1/2.75, 2/2.75 and 2.5/2.75:
//
//   x < 1/2.75             7.5625 x^2
//   x < 2/2.75             7.5625 (x - 1.5/2.75)^2   + 0.75
//   (double)x < 2.5/2.75   7.5625 (x - 2.25/2.75)^2  + 0.9375
//   otherwise              7.5625 (x - 2.625/2.75)^2 + 0.984375
//
// The third test is made in double; no float lies between 2.5/2.75 and
// 0.90909094, so it selects exactly the floats below 0.90909094.
inline float OutBounce(float x) {
    if (x < Detail::kBounceEdge1) return Detail::kBounce * x * x;
    if (x < Detail::kBounceEdge2) {
        const float w = x - Detail::kBounceMid2;
        return Detail::kBounce * w * w + 0.75f;
    }
    if (static_cast<double>(x) < Detail::kBounceEdge3) {
        const float w = x - Detail::kBounceMid3;
        return Detail::kBounce * w * w + 0.9375f;
    }
    const float w = x - Detail::kBounceMid4;
    return Detail::kBounce * w * w + 0.984375f;
}

// 1 - OutBounce(1 - x)
inline float InBounce(float x) { return 1.0f - OutBounce(1.0f - x); }

// x < 0.5: (1 - OutBounce(1 - 2x)) / 2;  otherwise (1 + OutBounce(2x - 1)) / 2
inline float InOutBounce(float x) {
    if (x < 0.5f) return (1.0f - OutBounce(1.0f - 2.0f * x)) * 0.5f;
    return (1.0f + OutBounce(2.0f * x - 1.0f)) * 0.5f;
}

// --- dispatcher ------------------------------------------------------------------

namespace Detail {
// The dispatcher's case number of an Ease: ease - 1 taken unsigned, so 1..30
// map to 0..29 and 0, 31, every negative value and everything above 31 land
// above 29.
constexpr uint32_t Case(Ease ease) { return static_cast<uint32_t>(ease) - 1u; }
static_assert(Case(Ease::InSine) == 0u && Case(Ease::InOutBounce) == 29u);
static_assert(Case(Ease::Linear) > 29u && Case(Ease::AnimationCurve) > 29u);
}  // namespace Detail

// The easing function of `ease` applied to t; t unchanged, bit for bit, for
// every value outside 1..30 (Linear, AnimationCurve and all non-enumerators).
// One range test and one jump through a dense table of thirty cases.
inline float Evaluate(float t, Ease ease) {
    switch (Detail::Case(ease)) {
        case Detail::Case(Ease::InSine): return InSine(t);
        case Detail::Case(Ease::OutSine): return OutSine(t);
        case Detail::Case(Ease::InOutSine): return InOutSine(t);
        case Detail::Case(Ease::InQuad): return InQuad(t);
        case Detail::Case(Ease::OutQuad): return OutQuad(t);
        case Detail::Case(Ease::InOutQuad): return InOutQuad(t);
        case Detail::Case(Ease::InCubic): return InCubic(t);
        case Detail::Case(Ease::OutCubic): return OutCubic(t);
        case Detail::Case(Ease::InOutCubic): return InOutCubic(t);
        case Detail::Case(Ease::InQuart): return InQuart(t);
        case Detail::Case(Ease::OutQuart): return OutQuart(t);
        case Detail::Case(Ease::InOutQuart): return InOutQuart(t);
        case Detail::Case(Ease::InQuint): return InQuint(t);
        case Detail::Case(Ease::OutQuint): return OutQuint(t);
        case Detail::Case(Ease::InOutQuint): return InOutQuint(t);
        case Detail::Case(Ease::InExpo): return InExpo(t);
        case Detail::Case(Ease::OutExpo): return OutExpo(t);
        case Detail::Case(Ease::InOutExpo): return InOutExpo(t);
        case Detail::Case(Ease::InCirc): return InCirc(t);
        case Detail::Case(Ease::OutCirc): return OutCirc(t);
        case Detail::Case(Ease::InOutCirc): return InOutCirc(t);
        case Detail::Case(Ease::InElastic): return InElastic(t);
        case Detail::Case(Ease::OutElastic): return OutElastic(t);
        case Detail::Case(Ease::InOutElastic): return InOutElastic(t);
        case Detail::Case(Ease::InBack): return InBack(t);
        case Detail::Case(Ease::OutBack): return OutBack(t);
        case Detail::Case(Ease::InOutBack): return InOutBack(t);
        case Detail::Case(Ease::InBounce): return InBounce(t);
        case Detail::Case(Ease::OutBounce): return OutBounce(t);
        case Detail::Case(Ease::InOutBounce): return InOutBounce(t);
        default: return t;
    }
}

// Eight independent evaluations for a block of motions: lane k is
// Evaluate(t[k], ease[k]), bit for bit, whatever the mix of eases.
inline void Evaluate8(const float (&t)[8], const Ease (&ease)[8], float (&out)[8]) {
    for (int k = 0; k < 8; ++k) out[k] = Evaluate(t[k], ease[k]);
}

}  // namespace Kovrel::EaseUtility
