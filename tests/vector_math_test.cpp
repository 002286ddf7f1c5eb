// The math routines of Runtime/Internal/VectorMath.h and the eight-lane
// easing of EaseUtility::Evaluate8.
//
//   Accuracy*     each routine against a long double reference over dense
//                 sweeps of the arguments its callers pass (elastic angles,
//                 vibration phases of any frequency, exponents down to the
//                 subnormal range, powers of any base): maximum error in ulp,
//                 printed and bounded
//   ExactValues   every value the easing rules fix: exp2 at integers, its
//                 overflow and underflow edges, sin(0), cos(0), powers of 0
//                 and +-1, negative bases
//   Lanes*        the 8-lane and one-value forms agree to the bit, also when
//                 a vector mixes small and huge arguments
//   Evaluate8*    every ease (and the identities) through Evaluate8 with one
//                 ease per block and with mixed blocks, against the one-value
//                 dispatcher of the header and of kovrelease, by bits
#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "Runtime/EaseUtility.h"
#include "Runtime/Internal/VectorMath.h"
#include "Runtime/Internal/VibrationHelper.h"
#include "testing/CoreEntries.h"

namespace {

namespace VM = Kovrel::VectorMath;
using Kovrel::Ease;
using testing_support::Bits;

// The one-value forms (the names also have lane overloads).
using OneValue = float (*)(float);
const OneValue kSin = VM::Sin, kCos = VM::Cos, kExp2 = VM::Exp2, kPowOfE = VM::PowOfE, kPow3 = VM::Pow3,
               kPow4 = VM::Pow4, kPow5 = VM::Pow5;

float FromBits(uint32_t u) { return std::bit_cast<float>(u); }
bool SameBits(float a, float b) { return Bits(a) == Bits(b); }
// Bits equal, or both NaN (the routines promise NaN, not a payload).
bool SameResult(float a, float b) { return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b); }

// Error of `actual` in units in the last place of the correctly rounded
// reference (subnormal ulp below the normal range; an overflow to infinity
// counts as exact when the reference rounds to infinity too).
double UlpError(float actual, long double reference) {
    const float rounded = static_cast<float>(reference);
    if (std::isinf(rounded) || std::isinf(actual)) return Bits(rounded) == Bits(actual) ? 0.0 : 1e9;
    const float magnitude = std::fabs(rounded);
    const long double ulp =
        magnitude < std::numeric_limits<float>::min()
            ? static_cast<long double>(std::numeric_limits<float>::denorm_min())
            : static_cast<long double>(std::nextafterf(magnitude, INFINITY)) - static_cast<long double>(magnitude);
    return static_cast<double>(std::fabs(static_cast<long double>(actual) - reference) / ulp);
}

// Arguments: `count` evenly spaced in [low, high] plus their float neighbours.
std::vector<float> Sweep(float low, float high, int count) {
    std::vector<float> xs;
    for (int i = 0; i <= count; ++i) {
        const float x = low + (high - low) * static_cast<float>(i) / static_cast<float>(count);
        xs.push_back(x);
        xs.push_back(std::nextafterf(x, INFINITY));
    }
    return xs;
}

// Every 2^k-th float of one sign between two bit patterns.
std::vector<float> BitSweep(uint32_t lowBits, uint32_t highBits, uint32_t step) {
    std::vector<float> xs;
    for (uint64_t u = lowBits; u <= highBits; u += step) {
        xs.push_back(FromBits(static_cast<uint32_t>(u)));
        xs.push_back(-FromBits(static_cast<uint32_t>(u)));
    }
    return xs;
}

struct Worst {
    double ulp = 0.0;
    float at = 0.0f;
    void Take(double e, float x) {
        if (e > ulp) ulp = e, at = x;
    }
};

template <class Routine, class Reference>
Worst MaxError(const std::vector<float>& xs, Routine routine, Reference reference) {
    Worst w;
    for (float x : xs) w.Take(UlpError(routine(x), reference(x)), x);
    return w;
}

// Bounds on top of the final rounding's 0.5 ulp: the double work of sin,
// cos and the powers carries at most about 2^-33 relative error, that of
// exp2 and e^y (their degree-6 polynomial) 2^-28.9. The easing rules ask
// 3.5 ulp of sin and cos, 1 ulp of pow and a few ulp of exp2.
constexpr double kMaxUlp = 0.51;
constexpr double kMaxUlpExp2 = 0.54;

void Report(const char* what, const Worst& w, double bound = kMaxUlp) {
    std::printf("  %-40s max %.4f ulp at %.9g\n", what, w.ulp, static_cast<double>(w.at));
    EXPECT_LE(w.ulp, bound) << what << " at " << w.at;
}

long double SinL(float x) { return std::sin(static_cast<long double>(x)); }
long double CosL(float x) { return std::cos(static_cast<long double>(x)); }

TEST(VectorMathAccuracy, SineAndCosine) {
    // Elastic angles lie in [-23, 13], vibration phases (t * f - 0.5) * pi
    // grow with the frequency, which may be any 32-bit integer.
    const std::vector<float> small = Sweep(-64.0f, 64.0f, 400000);
    Report("sin [-64, 64]", MaxError(small, kSin, SinL));
    Report("cos [-64, 64]", MaxError(small, kCos, CosL));
    const std::vector<float> tiny = BitSweep(0x00000001u, 0x3F800000u, 257);  // subnormal to 1
    Report("sin (0, 1]", MaxError(tiny, kSin, SinL));
    Report("cos (0, 1]", MaxError(tiny, kCos, CosL));
    const std::vector<float> mid = BitSweep(0x42800000u, 0x49800000u, 61);  // 64 to 2^20
    Report("sin [64, 2^20)", MaxError(mid, kSin, SinL));
    Report("cos [64, 2^20)", MaxError(mid, kCos, CosL));
    const std::vector<float> large = BitSweep(0x49800000u, 0x7F7FFFFFu, 4099);  // 2^20 to FLT_MAX
    Report("sin [2^20, max]", MaxError(large, kSin, SinL));
    Report("cos [2^20, max]", MaxError(large, kCos, CosL));
    // The floats nearest to multiples of pi/2, where the reduction matters most.
    std::vector<float> nearZeros;
    for (int k = -200000; k <= 200000; ++k) {
        const float x = static_cast<float>(static_cast<long double>(k) * 1.57079632679489661923L);
        nearZeros.push_back(x);
        nearZeros.push_back(std::nextafterf(x, INFINITY));
        nearZeros.push_back(std::nextafterf(x, -INFINITY));
    }
    Report("sin near k pi/2", MaxError(nearZeros, kSin, SinL));
    Report("cos near k pi/2", MaxError(nearZeros, kCos, CosL));
}

TEST(VectorMathAccuracy, Exp2AndPowerOfE) {
    const std::vector<float> ys = Sweep(-160.0f, 130.0f, 600000);
    const auto exp2L = [](float y) { return std::exp2(static_cast<long double>(y)); };
    Report("exp2 [-160, 130]", MaxError(ys, kExp2, exp2L), kMaxUlpExp2);
    Report("exp2 [-1, 1]", MaxError(Sweep(-1.0f, 1.0f, 200000), kExp2, exp2L), kMaxUlpExp2);
    // The vibration's decay: e_f ^ (t * k), k = f * d / -2pi, any sign.
    const long double e = static_cast<long double>(VM::kPowOfEBase);
    const auto powE = [e](float y) { return std::pow(e, static_cast<long double>(y)); };
    Report("e_f ^ y [-110, 95]", MaxError(Sweep(-110.0f, 95.0f, 600000), kPowOfE, powE), kMaxUlpExp2);
    Report("e_f ^ y [-1e-3, 1e-3]", MaxError(Sweep(-1e-3f, 1e-3f, 100000), kPowOfE, powE), kMaxUlpExp2);
}

TEST(VectorMathAccuracy, IntegralPowers) {
    // OutCubic..OutQuint pass 1 - x and 2 - 2x, OutBack x - 1: bases in
    // [-2, 2] on [0, 1]; any float through the standalone entries.
    std::vector<float> bases = Sweep(-2.0f, 2.0f, 400000);
    for (float b : BitSweep(0x00000001u, 0x7F7FFFFFu, 9973)) bases.push_back(b);
    const auto power = [](float b, int n) {
        long double p = 1.0L;
        for (int k = 0; k < n; ++k) p *= static_cast<long double>(b);
        return p;
    };
    Report("pow(b, 3)", MaxError(bases, kPow3, [&](float b) { return power(b, 3); }));
    Report("pow(b, 4)", MaxError(bases, kPow4, [&](float b) { return power(b, 4); }));
    Report("pow(b, 5)", MaxError(bases, kPow5, [&](float b) { return power(b, 5); }));
}

TEST(VectorMath, ExactValues) {
    for (int k = -149; k <= 127; ++k) {
        ASSERT_TRUE(SameBits(std::ldexp(1.0f, k), VM::Exp2(static_cast<float>(k)))) << "exp2(" << k << ")";
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float y : {128.0f, 128.5f, 1000.0f, inf}) EXPECT_TRUE(SameBits(inf, VM::Exp2(y))) << y;
    for (float y : {-150.5f, -151.0f, -1000.0f, -inf}) EXPECT_TRUE(SameBits(0.0f, VM::Exp2(y))) << y;
    EXPECT_TRUE(SameBits(0.0f, VM::Exp2(-150.0f)));  // 2^-150 is halfway to the smallest subnormal: even
    EXPECT_TRUE(std::isnan(VM::Exp2(nan)));
    EXPECT_TRUE(SameBits(1.0f, VM::Exp2(-0.0f)));

    EXPECT_TRUE(SameBits(0.0f, VM::Sin(0.0f)));
    EXPECT_TRUE(SameBits(-0.0f, VM::Sin(-0.0f)));
    EXPECT_TRUE(SameBits(1.0f, VM::Cos(0.0f)));
    EXPECT_TRUE(SameBits(1.0f, VM::Cos(-0.0f)));
    for (float x : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(VM::Sin(x))) << x;
        EXPECT_TRUE(std::isnan(VM::Cos(x))) << x;
    }

    struct Row {
        float base;
        float p3, p4, p5;
    };
    const Row rows[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},       {-0.0f, -0.0f, 0.0f, -0.0f},    {1.0f, 1.0f, 1.0f, 1.0f},
        {-1.0f, -1.0f, 1.0f, -1.0f},    {-2.0f, -8.0f, 16.0f, -32.0f},  {-0.5f, -0.125f, 0.0625f, -0.03125f},
        {-0.75f, -0.421875f, 0.31640625f, -0.2373046875f},              {inf, inf, inf, inf},
        {-inf, -inf, inf, -inf},        {1e30f, inf, inf, inf},         {1e-30f, 0.0f, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(SameBits(r.p3, VM::Pow3(r.base))) << "pow(" << r.base << ", 3)";
        EXPECT_TRUE(SameBits(r.p4, VM::Pow4(r.base))) << "pow(" << r.base << ", 4)";
        EXPECT_TRUE(SameBits(r.p5, VM::Pow5(r.base))) << "pow(" << r.base << ", 5)";
    }
    // A negative base mirrors the positive one, with the sign of the parity.
    for (float b : Sweep(0.0f, 3.0f, 20000)) {
        ASSERT_TRUE(SameBits(-VM::Pow3(b), VM::Pow3(-b))) << b;
        ASSERT_TRUE(SameBits(VM::Pow4(b), VM::Pow4(-b))) << b;
        ASSERT_TRUE(SameBits(-VM::Pow5(b), VM::Pow5(-b))) << b;
    }
    EXPECT_TRUE(std::isnan(VM::Pow3(nan)));

    EXPECT_TRUE(SameBits(1.0f, VM::PowOfE(0.0f)));
    EXPECT_TRUE(SameBits(1.0f, VM::PowOfE(-0.0f)));
    EXPECT_TRUE(SameBits(VM::kPowOfEBase, VM::PowOfE(1.0f)));
    EXPECT_TRUE(SameBits(inf, VM::PowOfE(inf)));
    EXPECT_TRUE(SameBits(0.0f, VM::PowOfE(-inf)));
    EXPECT_TRUE(SameBits(inf, VM::PowOfE(89.0f)));  // e_f^89 > FLT_MAX
    EXPECT_TRUE(std::isnan(VM::PowOfE(nan)));
}

// --- lanes against the one-value forms --------------------------------------------

// Arguments that mix every path within one vector: small, huge, subnormal,
// zero, infinite, NaN, in a scrambled order.
std::vector<float> MixedArguments() {
    std::vector<float> xs = Sweep(-100.0f, 100.0f, 20000);
    for (float x : BitSweep(0x00000001u, 0x7F7FFFFFu, 100003)) xs.push_back(x);
    for (uint32_t u : {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00001u, 0x49800000u,
                       0x497FFFFFu, 0xC9800000u, 0x43000000u, 0xC3160000u, 0x42FE0000u})
        xs.push_back(FromBits(u));
    // Around pi/4 (where the quadrant changes) and around the edges where
    // the one-value exp2 and e^y leave their polynomial (|y| = 200, and
    // |y| * log2(e) = 200).
    for (float centre : {0.78f, -0.78f, 0.7853982f, -0.7853982f, 200.0f, -200.0f, 138.62944f, -138.62944f}) {
        float below = centre, above = centre;
        for (int d = 0; d < 64; ++d) {
            xs.push_back(below);
            xs.push_back(above);
            below = std::nextafterf(below, 0.0f);
            above = std::nextafterf(above, INFINITY);
        }
    }
    uint32_t state = 7u;
    for (size_t i = xs.size(); i > 1; --i) {  // deterministic shuffle
        state = state * 1664525u + 1013904223u;
        std::swap(xs[i - 1], xs[state % i]);
    }
    while (xs.size() % 8 != 0) xs.push_back(0.5f);
    return xs;
}

template <class Lanes, class One>
void ExpectLanesMatch(const char* name, Lanes lanes, One one) {
    const std::vector<float> xs = MixedArguments();
    int failures = 0;
    for (size_t i = 0; i < xs.size(); i += 8) {
        alignas(32) float out[8];
        _mm256_store_ps(out, lanes(_mm256_loadu_ps(&xs[i])));
        for (int k = 0; k < 8; ++k) {
            if (SameResult(out[k], one(xs[i + k]))) continue;
            ADD_FAILURE() << name << "(" << xs[i + k] << "): lane 0x" << std::hex << Bits(out[k]) << ", one value 0x"
                          << Bits(one(xs[i + k]));
            if (++failures == 5) return;
        }
    }
}

TEST(VectorMathLanes, EightLanesGiveTheOneValueBits) {
    ExpectLanesMatch("Sin", VM::Sin8, kSin);
    ExpectLanesMatch("Cos", VM::Cos8, kCos);
    ExpectLanesMatch("Exp2", VM::Exp2x8, kExp2);
    ExpectLanesMatch("PowOfE", VM::PowOfE8, kPowOfE);
    ExpectLanesMatch("Pow3", VM::Pow3x8, kPow3);
    ExpectLanesMatch("Pow4", VM::Pow4x8, kPow4);
    ExpectLanesMatch("Pow5", VM::Pow5x8, kPow5);
}

// The vibration factors of eight motions in lanes against the one-value
// Factors: progress across and beyond [0, 1], frequencies up to the ones
// whose angle leaves the cosine's fast range, damping ratios of both signs.
TEST(VectorMathLanes, VibrationFactorsGiveTheOneValueBits) {
    const std::vector<float> ts = MixedArguments();
    uint32_t state = 11u;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    int failures = 0;
    for (size_t i = 0; i < ts.size() && failures < 5; i += 8) {
        alignas(32) float t[8], damping[8], decay[8], cosine[8];
        alignas(32) int32_t frequency[8];
        for (int k = 0; k < 8; ++k) {
            t[k] = next() % 4 == 0 ? ts[i + k] : static_cast<float>(next() % 2001) / 1000.0f - 0.5f;
            const uint32_t f = next();
            frequency[k] = f % 8 == 0 ? static_cast<int32_t>(next()) : static_cast<int32_t>(f % 41) - 5;
            damping[k] = static_cast<float>(next() % 4001) / 1000.0f - 1.0f;
        }
        __m256 p, c;
        Kovrel::VibrationHelper::Factors8(_mm256_load_ps(t),
                                          _mm256_load_si256(reinterpret_cast<const __m256i*>(frequency)),
                                          _mm256_load_ps(damping), p, c);
        _mm256_store_ps(decay, p);
        _mm256_store_ps(cosine, c);
        for (int k = 0; k < 8; ++k) {
            if (t[k] == 0.0f || t[k] == 1.0f) continue;  // at rest: not read
            const Kovrel::VibrationFactors one = Kovrel::VibrationHelper::Factors(frequency[k], damping[k], t[k]);
            if (SameResult(decay[k], one.decay) && SameResult(cosine[k], one.cosine)) continue;
            ADD_FAILURE() << "t 0x" << std::hex << Bits(t[k]) << std::dec << ", frequency " << frequency[k]
                          << ", damping " << damping[k] << ": lanes 0x" << std::hex << Bits(decay[k]) << "/0x"
                          << Bits(cosine[k]) << ", one value 0x" << Bits(one.decay) << "/0x" << Bits(one.cosine);
            ++failures;
        }
    }
}

// --- Evaluate8 ---------------------------------------------------------------------

// Progress values over [-0.5, 1.5] with the branch points and their
// neighbours, and the special values.
std::vector<float> Progress() {
    std::vector<float> ts = Sweep(-0.5f, 1.5f, 4000);
    for (uint32_t centre : {0x00000000u, 0x3F000000u, 0x3F800000u, 0x3EBA2E8Cu, 0x3F3A2E8Cu, 0x3F68BA2Fu, 0x3E800000u,
                            0x3F400000u}) {
        for (int d = -3; d <= 3; ++d) ts.push_back(FromBits(centre + static_cast<uint32_t>(d)));
    }
    for (uint32_t u : {0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u, 0x00000001u, 0x7F7FFFFFu,
                       0xFF7FFFFFu, 0x4B000000u, 0xCB000000u, 0x415CCCCDu, 0xC14CCCCDu})
        ts.push_back(FromBits(u));
    while (ts.size() % 8 != 0) ts.push_back(0.25f);
    return ts;
}

// Each ease value 0..31 and a few outside (the identity), by lane.
constexpr int32_t kEaseValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                   19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, -1, 1000};

void ExpectBlockMatches(const float (&t)[8], const Ease (&e)[8], testing_support::EaseEvaluateFn entry) {
    float out[8];
    Kovrel::EaseUtility::Evaluate8(t, e, out);
    for (int k = 0; k < 8; ++k) {
        const float one = Kovrel::EaseUtility::Evaluate(t[k], e[k]);
        const float standalone = entry(t[k], static_cast<int32_t>(e[k]));
        // By bits; a NaN result by NaN-ness only (where two NaNs meet, or a
        // NaN is negated, its sign and payload follow the compiler's operand
        // order, which differs between the lane and one-value code).
        ASSERT_TRUE(SameResult(one, out[k]) && SameResult(one, standalone))
            << "ease " << static_cast<int32_t>(e[k]) << ", t 0x" << std::hex << Bits(t[k]) << ": lane 0x"
            << Bits(out[k]) << ", one value 0x" << Bits(one) << ", kovrelease 0x" << Bits(standalone);
    }
}

TEST(Evaluate8, OneEasePerBlockMatchesTheDispatcher) {
    const auto entry = testing_support::EaseEntry();
    const std::vector<float> ts = Progress();
    for (int32_t value : kEaseValues) {
        SCOPED_TRACE(value);
        Ease e[8];
        for (Ease& x : e) x = static_cast<Ease>(value);
        for (size_t i = 0; i < ts.size(); i += 8) {
            const float(&t)[8] = *reinterpret_cast<const float(*)[8]>(&ts[i]);
            ExpectBlockMatches(t, e, entry);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(Evaluate8, MixedBlocksMatchTheDispatcher) {
    const auto entry = testing_support::EaseEntry();
    const std::vector<float> ts = Progress();
    uint32_t state = 99u;
    // Blocks of 1 to 8 distinct eases: the first lane's ease runs as a lane
    // pass when it holds four or more lanes, the others one lane at a time.
    for (int distinct = 1; distinct <= 8; ++distinct) {
        for (size_t i = 0; i < ts.size(); i += 8) {
            Ease e[8];
            for (int k = 0; k < 8; ++k) {
                state = state * 1664525u + 1013904223u;
                const int32_t pick = static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(distinct));
                e[k] = static_cast<Ease>(kEaseValues[(pick * 7 + static_cast<int32_t>(i / 8)) % 34]);
            }
            const float(&t)[8] = *reinterpret_cast<const float(*)[8]>(&ts[i]);
            ExpectBlockMatches(t, e, entry);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
