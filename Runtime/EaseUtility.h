// EaseUtility: the thirty built-in easing functions, the identity and the
// dispatcher that applies the one an Ease value names, for one value and for
// eight lanes.
//
// An easing function maps loop progress x (0 at the start of a loop, 1 at its
// end) to eased progress; nothing is clamped, so back and elastic functions
// overshoot and inputs outside [0, 1] follow each formula as written.
//
// Every result is fixed to the bit:
//   - each step is one rounded 32-bit float operation, in the order written:
//     products and sums left to right, no contraction, no reassociation;
//     the only 64-bit step is OutBounce's third threshold test;
//   - squares and powers of x are chains of multiplications; the power
//     routine serves only the 3rd/4th/5th powers of (1 - x), (2 - 2x) and
//     (x - 1);
//   - constants are given by their bits (the decimal beside each is the
//     shortest one that reads back to them);
//   - x == 0 / x == 1 give +0 / 1 (-0 == 0); threshold tests are strict, so x
//     on a threshold (and NaN, which fails every test) takes the later branch.
// Sine, cosine, powers and base-2 exponential are the routines of
// Runtime/Internal/VectorMath.h (within 0.54 ulp, exact where it matters);
// sqrt is the correctly rounded sqrtss.
//
// Each function is written once, as a template over the value type V: float
// for one value, VectorMath::Float8 for eight lanes. Branches are selects:
// both halves are formed and Select(test, a, b) keeps one, and a math routine
// is called once on the selected argument, so a lane gives the same bits as
// the scalar code (the routines themselves are lane-exact, see VectorMath.h).
// The early results at x = 0 and x = 1 (expo, elastic) are IfZero/IfOne: one
// value returns before any other work, eight lanes select.
//
// Evaluate(t, ease) is one dense switch: (uint32)(ease - 1) <= 29 selects a
// function, every other value (Linear 0, AnimationCurve 31, negatives, large
// values) returns t unchanged, bit for bit. Evaluate8 runs the same switch
// over eight lanes at once for the eases its lanes share; EaseGroups collects
// many values with their own eases and runs each ease over its values eight
// lanes at a time. The motion clock calls these for every motion on every
// frame, so everything here is inline.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "Runtime/Ease.h"
#include "Runtime/Internal/VectorMath.h"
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

using VectorMath::Cos;
using VectorMath::Exp2;
using VectorMath::Pow3;
using VectorMath::Pow4;
using VectorMath::Pow5;
using VectorMath::Select;
using VectorMath::Sin;
using VectorMath::Sqrt;

// OutBounce's third test, (double)x < 2.5/2.75. For eight lanes it is the
// float test x < 0.90909094 (0x3F68BA2F): no float lies between the double
// threshold and that float, so both select the same inputs (NaN neither).
inline bool BelowBounceEdge3(float x) { return static_cast<double>(x) < kBounceEdge3; }
inline VectorMath::Mask8 BelowBounceEdge3(VectorMath::Float8 x) { return x < F(0x3F68BA2Fu); }

// OutBounce's segment of x: the centre subtracted from x and the offset
// added to the parabola (0 and 0 for the first segment). One value branches,
// eight lanes select; both give the same centre and offset.
inline void BounceSegment(float x, float& centre, float& offset) {
    if (x < kBounceEdge1) {
        centre = 0.0f, offset = 0.0f;
    } else if (x < kBounceEdge2) {
        centre = kBounceMid2, offset = 0.75f;
    } else if (BelowBounceEdge3(x)) {
        centre = kBounceMid3, offset = 0.9375f;
    } else {
        centre = kBounceMid4, offset = 0.984375f;
    }
}
inline void BounceSegment(VectorMath::Float8 x, VectorMath::Float8& centre, VectorMath::Float8& offset) {
    using VectorMath::Float8;
    const auto first = x < kBounceEdge1;
    const auto second = x < kBounceEdge2;
    const auto third = BelowBounceEdge3(x);
    centre = Select(first, Float8(0.0f), Select(second, Float8(kBounceMid2), Select(third, Float8(kBounceMid3), Float8(kBounceMid4))));
    offset = Select(first, Float8(0.0f), Select(second, Float8(0.75f), Select(third, Float8(0.9375f), Float8(0.984375f))));
}

// -|v|: the exponent of the InOut expo and elastic halves. x < 0.5 takes
// 20x - 10 (negative there), otherwise 10 - 20x = -(20x - 10) (rounding is
// symmetric); both are -|20x - 10|, and at x = 0.5 the -0 gives exp2 = 1 as
// +0 would. No select, so one value does not branch on the half.
inline float NegativeMagnitude(float v) { return -std::fabs(v); }
inline VectorMath::Float8 NegativeMagnitude(VectorMath::Float8 v) { return _mm256_or_ps(v.v, _mm256_set1_ps(-0.0f)); }

// The early results of rule "x = 0 gives 0, x = 1 gives 1": the test comes
// before any other work. One value branches (the motion path almost never
// takes it, so it is predicted); eight lanes form the formula and select.
template <class F> inline float IfZero(float x, F formula) {
    if (x == 0.0f) [[unlikely]] return 0.0f;
    return formula();
}
template <class F> inline float IfOne(float x, F formula) {
    if (x == 1.0f) [[unlikely]] return 1.0f;
    return formula();
}
template <class F> inline VectorMath::Float8 IfZero(VectorMath::Float8 x, F formula) {
    return Select(x == 0.0f, VectorMath::Float8(0.0f), formula());
}
template <class F> inline VectorMath::Float8 IfOne(VectorMath::Float8 x, F formula) {
    return Select(x == 1.0f, VectorMath::Float8(1.0f), formula());
}
// x = 0 first, then x = 1
template <class V, class F> inline V IfZeroOrOne(V x, F formula) {
    return IfZero(x, [&]() -> V { return IfOne(x, formula); });
}

}  // namespace Detail

template <class V> inline V Linear(V x) { return x; }

// --- sine ------------------------------------------------------------------

// 1 - cos(x * pi / 2)
template <class V> inline V InSine(V x) { return 1.0f - Detail::Cos(x * Detail::kPi * 0.5f); }

// sin(x * pi / 2)
template <class V> inline V OutSine(V x) { return Detail::Sin(x * Detail::kPi * 0.5f); }

// (cos(x * pi) - 1) * -0.5        (-0 at x = 0)
template <class V> inline V InOutSine(V x) { return (Detail::Cos(x * Detail::kPi) - 1.0f) * -0.5f; }

// --- quad --------------------------------------------------------------------

template <class V> inline V InQuad(V x) { return x * x; }

// 1 - (1 - x)^2
template <class V> inline V OutQuad(V x) {
    const V u = 1.0f - x;
    return 1.0f - u * u;
}

// x < 0.5: 2x^2;  otherwise 1 - (2 - 2x)^2 / 2
template <class V> inline V InOutQuad(V x) {
    const V u = 2.0f - 2.0f * x;
    return Detail::Select(x < 0.5f, 2.0f * x * x, 1.0f - u * u * 0.5f);
}

// --- cubic ---------------------------------------------------------------------

template <class V> inline V InCubic(V x) { return x * x * x; }

// 1 - (1 - x)^3
template <class V> inline V OutCubic(V x) { return 1.0f - Detail::Pow3(1.0f - x); }

// x < 0.5: 4x^3;  otherwise 1 - (2 - 2x)^3 / 2
template <class V> inline V InOutCubic(V x) {
    return Detail::Select(x < 0.5f, 4.0f * x * x * x, 1.0f - Detail::Pow3(2.0f - 2.0f * x) * 0.5f);
}

// --- quart ---------------------------------------------------------------------

template <class V> inline V InQuart(V x) { return x * x * x * x; }

// 1 - (1 - x)^4
template <class V> inline V OutQuart(V x) { return 1.0f - Detail::Pow4(1.0f - x); }

// x < 0.5: 8x^4;  otherwise 1 - (2 - 2x)^4 / 2
template <class V> inline V InOutQuart(V x) {
    return Detail::Select(x < 0.5f, 8.0f * x * x * x * x, 1.0f - Detail::Pow4(2.0f - 2.0f * x) * 0.5f);
}

// --- quint ---------------------------------------------------------------------

template <class V> inline V InQuint(V x) { return x * x * x * x * x; }

// 1 - (1 - x)^5
template <class V> inline V OutQuint(V x) { return 1.0f - Detail::Pow5(1.0f - x); }

// x < 0.5: 16x^5;  otherwise 1 - (2 - 2x)^5 / 2
template <class V> inline V InOutQuint(V x) {
    return Detail::Select(x < 0.5f, 16.0f * x * x * x * x * x, 1.0f - Detail::Pow5(2.0f - 2.0f * x) * 0.5f);
}

// --- expo ------------------------------------------------------------------------

// x = 0: 0;  otherwise 2^(10x - 10)       (exactly 1 at x = 1 by itself)
template <class V> inline V InExpo(V x) {
    return Detail::IfZero(x, [&]() -> V { return Detail::Exp2(10.0f * x - 10.0f); });
}

// x = 1: 1;  otherwise 1 - 2^(-10x)       (exactly 0 at x = 0 by itself)
template <class V> inline V OutExpo(V x) {
    return Detail::IfOne(x, [&]() -> V { return 1.0f - Detail::Exp2(-10.0f * x); });
}

// x = 0: 0;  x = 1: 1;  x < 0.5: 2^(20x - 10) / 2;  otherwise (2 - 2^(10 - 20x)) / 2
template <class V> inline V InOutExpo(V x) {
    return Detail::IfZeroOrOne(x, [&]() -> V {
        const auto lower = x < 0.5f;
        const V a = Detail::Exp2(Detail::NegativeMagnitude(20.0f * x - 10.0f));
        return Detail::Select(lower, a * 0.5f, (2.0f - a) * 0.5f);
    });
}

// --- circ ------------------------------------------------------------------------

// 1 - sqrt(1 - x^2)
template <class V> inline V InCirc(V x) { return 1.0f - Detail::Sqrt(1.0f - x * x); }

// sqrt(1 - (x - 1)^2)
template <class V> inline V OutCirc(V x) {
    const V u = x - 1.0f;
    return Detail::Sqrt(1.0f - u * u);
}

// x < 0.5: (1 - sqrt(1 - (2x)^2)) / 2;  otherwise (sqrt(1 - (2 - 2x)^2) + 1) / 2
template <class V> inline V InOutCirc(V x) {
    const auto lower = x < 0.5f;
    const V u = Detail::Select(lower, 2.0f * x, 2.0f - 2.0f * x);
    const V root = Detail::Sqrt(1.0f - u * u);
    return Detail::Select(lower, (1.0f - root) * 0.5f, (root + 1.0f) * 0.5f);
}

// --- elastic ---------------------------------------------------------------------

// x = 0: 0;  x = 1: 1;  otherwise -2^(10x - 10) * sin((10x - 10.75) * 2pi/3)
template <class V> inline V InElastic(V x) {
    return Detail::IfZeroOrOne(x, [&]() -> V {
        const V amplitude = -Detail::Exp2(10.0f * x - 10.0f);
        return amplitude * Detail::Sin((10.0f * x - 10.75f) * Detail::kElastic);
    });
}

// x = 0: 0;  x = 1: 1;  otherwise 2^(-10x) * sin((10x - 0.75) * 2pi/3) + 1
template <class V> inline V OutElastic(V x) {
    return Detail::IfZeroOrOne(x, [&]() -> V {
        const V amplitude = Detail::Exp2(-10.0f * x);
        return amplitude * Detail::Sin((10.0f * x - 0.75f) * Detail::kElastic) + 1.0f;
    });
}

// x = 0: 0;  x = 1: 1;  s = sin((20x - 11.125) * 2pi/4.5), computed once, then
//   x < 0.5: -2^(20x - 10) * s / 2;  otherwise 2^(10 - 20x) * s / 2 + 1
template <class V> inline V InOutElastic(V x) {
    return Detail::IfZeroOrOne(x, [&]() -> V {
        const V s = Detail::Sin((20.0f * x - 11.125f) * Detail::kElasticInOut);
        const auto lower = x < 0.5f;
        const V a = Detail::Exp2(Detail::NegativeMagnitude(20.0f * x - 10.0f));
        return Detail::Select(lower, -a * s * 0.5f, a * s * 0.5f + 1.0f);
    });
}

// --- back ------------------------------------------------------------------------

// (c1 + 1) x^3 - c1 x^2
template <class V> inline V InBack(V x) {
    return Detail::kBackPlusOne * x * x * x - Detail::kBack * x * x;
}

// 1 + (c1 + 1) (x - 1)^3 + c1 (x - 1)^2     the power gets a base in [-1, 0] on [0, 1]
template <class V> inline V OutBack(V x) {
    const V u = x - 1.0f;
    return 1.0f + Detail::kBackPlusOne * Detail::Pow3(u) + Detail::kBack * (u * u);
}

// x < 0.5: (2x)^2 ((c2 + 1) 2x - c2) / 2;  otherwise, w = 2x - 2: (w^2 ((c2 + 1) w + c2) + 2) / 2
template <class V> inline V InOutBack(V x) {
    const V u = 2.0f * x;
    const V w = 2.0f * x - 2.0f;
    return Detail::Select(x < 0.5f, u * u * (Detail::kBackInOutTwice * x - Detail::kBackInOut) * 0.5f,
                          (w * w * (Detail::kBackInOutPlusOne * w + Detail::kBackInOut) + 2.0f) * 0.5f);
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
// 0.90909094, so it selects exactly the floats below 0.90909094. The segment
// is chosen first (its centre and offset), then one parabola is formed: the
// first segment is the same form with centre 0 and offset 0 (x - 0 = x and
// v + 0 = v, bit for bit, -0 included: 7.5625 * x * x is never -0).
template <class V> inline V OutBounce(V x) {
    V centre = 0.0f, offset = 0.0f;
    Detail::BounceSegment(x, centre, offset);
    const V w = x - centre;
    return Detail::kBounce * w * w + offset;
}

// 1 - OutBounce(1 - x)
template <class V> inline V InBounce(V x) { return 1.0f - OutBounce(V(1.0f - x)); }

// x < 0.5: (1 - OutBounce(1 - 2x)) / 2;  otherwise (1 + OutBounce(2x - 1)) / 2
template <class V> inline V InOutBounce(V x) {
    const auto lower = x < 0.5f;
    const V b = OutBounce(V(Detail::Select(lower, 1.0f - 2.0f * x, 2.0f * x - 1.0f)));
    return Detail::Select(lower, (1.0f - b) * 0.5f, (1.0f + b) * 0.5f);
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

namespace Detail {
// The switch of Evaluate for one value (V = float) or eight lanes of one ease
// (V = VectorMath::Float8).
template <class V> inline V Dispatch(V t, Ease ease) {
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
}  // namespace Detail

// The easing function of `ease` applied to t; t unchanged, bit for bit, for
// every value outside 1..30 (Linear, AnimationCurve and all non-enumerators).
// One range test and one jump through a dense table of thirty cases.
inline float Evaluate(float t, Ease ease) { return Detail::Dispatch(t, ease); }

// Eight independent evaluations for a block of motions: lane k is
// Evaluate(t[k], ease[k]), bit for bit, whatever the mix of eases (a NaN
// result is NaN in both; its sign and payload follow the operand order the
// compiler picks, as between the optimised and unoptimised builds).
// When at least half of the lanes share the first lane's ease, that ease runs
// once over all eight lanes and its result is kept in its lanes (one pass for
// a block of one ease, the common case); every other lane goes through the
// one-value dispatcher, which for a scattered mix costs less than grouping.
inline void Evaluate8(const float (&t)[8], const Ease (&ease)[8], float (&out)[8]) {
    static_assert(sizeof(Ease) == sizeof(int32_t));
    constexpr int kLanesForPass = 4;
    const __m256i eases = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ease));
    const __m256 first =
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(eases, _mm256_set1_epi32(static_cast<int32_t>(ease[0]))));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(first));
    unsigned single = 0xFFu;  // lanes for the one-value dispatcher
    if (__builtin_popcount(mask) >= kLanesForPass) {
        const VectorMath::Float8 x = _mm256_loadu_ps(t);
        _mm256_storeu_ps(out, _mm256_blendv_ps(x.v, Detail::Dispatch(x, ease[0]).v, first));
        single = 0xFFu & ~mask;
    }
    for (; single != 0; single &= single - 1u) {
        const int k = __builtin_ctz(single);
        out[k] = Evaluate(t[k], ease[k]);
    }
}

// --- grouped evaluation -----------------------------------------------------------
//
// EaseGroups<N> eases up to N values that each have their own ease (a window
// of motions with random eases) in lanes of one ease: Add(slot, ease) files
// a slot under its ease, Run(values) then evaluates each ease's slots eight
// at a time with that ease's lane form and writes every result back to its
// slot. Afterwards values[slot] is Evaluate(values[slot], ease) for every
// filed slot, bit for bit (a NaN result as in Evaluate8). Identities
// (Linear, AnimationCurve, every value outside 1..30) are filed in a bucket
// that Run leaves alone, so filing needs no branch.
//
// A bucket of n slots costs ceil(n / 8) lane passes; its last pass repeats
// the bucket's last slot in the spare lanes (same input, same result). The
// object is plain storage: no constructor, Clear before each window.
template <int kCapacity>
struct EaseGroups {
    static_assert(kCapacity > 0 && kCapacity <= 65535);
    static constexpr uint32_t kIdentity = 30;  // bucket of the identities, never run

    // Slot numbers per bucket (by Detail::Case of the ease). A bucket's last
    // pass loads eight numbers, up to seven past its end: those come from the
    // next bucket's row (or the identities' row) and are never used.
    static constexpr uint32_t kDiscard = kIdentity + 1;  // row for the lanes Add8 does not file
    static_assert(kCapacity >= 8);

    uint16_t slots[kDiscard + 1][kCapacity];
    uint16_t count[kDiscard + 1];  // filed slots per bucket

    void Clear() { __builtin_memset(count, 0, sizeof(count)); }

    void Add(int32_t slot, Ease ease) {
        const uint32_t c = Detail::Case(ease);
        File(slot, c < kIdentity ? c : kIdentity);
    }

    // Add(first + k, ease lane k) for every lane k whose bit is set in lanes.
    // Branch-free: every lane is written, the others to the discard row,
    // whose count goes back to 0.
    [[gnu::always_inline]] void Add8(int32_t first, __m256i eases, uint32_t lanes) {
        const __m256i cases = _mm256_sub_epi32(eases, _mm256_set1_epi32(1));  // Detail::Case, unsigned
        const __m256i taken = VectorMath::LaneMask(lanes);
        const __m256i buckets =
            _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int32_t>(kDiscard)),
                               _mm256_min_epu32(cases, _mm256_set1_epi32(static_cast<int32_t>(kIdentity))), taken);
        VectorMath::ForEachLane([&](auto k) { File(first + k, static_cast<uint32_t>(VectorMath::Lane<k>(buckets))); });
        count[kDiscard] = 0;
    }

    void File(int32_t slot, uint32_t bucket) { slots[bucket][count[bucket]++] = static_cast<uint16_t>(slot); }

    void Run(float* values) const {
        const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        for (uint32_t c = 0; c < kIdentity; ++c) {
            const int32_t n = count[c];
            const uint16_t* bucket = slots[c];
            const Ease ease = static_cast<Ease>(c + 1);
            for (int32_t i = 0; i < n; i += 8) {
                // Eight slot numbers; lanes past the bucket's end take its last slot.
                const __m256i loaded =
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bucket + i)));
                const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), laneNumbers);
                const __m256i index = _mm256_blendv_epi8(_mm256_set1_epi32(bucket[n - 1]), loaded, inside);
                const VectorMath::Float8 x = _mm256_i32gather_ps(values, index, 4);
                const __m256 eased = Detail::Dispatch(x, ease).v;
                // All eight lanes go back: a lane past the end repeats the
                // last slot, which gets the same value again.
                VectorMath::ForEachLane(
                    [&](auto k) { values[VectorMath::Lane<k>(index)] = VectorMath::Lane<k>(eased); });
            }
        }
    }
};

}  // namespace Kovrel::EaseUtility
