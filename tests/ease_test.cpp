// The easing functions through their standalone entries: kovrelease holds the
// dispatcher, Linear and the functions up to OutBack; kovreltext holds the
// elastic functions, InOutBack and the bounce functions.
//
//   EdgeCases        one table of (function, input bits, expected bits) with
//                    every value the formulas fix exactly
//   ArithmeticOrder  results at inputs where every step rounds, pinning the
//                    order of the products and sums
//   Dispatcher*      Kovrel_EaseUtility_Evaluate against every standalone
//                    entry over a sweep, and the identity for every value
//                    outside 1..30
//   InOutExpoAndElasticHalvesAsWritten  both halves' exponents as the table
//                    writes them, around x = 0.5 and over the sweep
//   MathRoutines*    the libm properties the formulas lean on (powf with a
//                    negative base, exp2f exact at integers, accuracy bounds)
//
// Floats are compared by bits. A NaN result is compared by NaN-ness only: the
// functions promise NaN for NaN, not a payload. The identity cases of the
// dispatcher compare NaNs by bits too, since nothing is computed there.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Ease.h"
#include "Runtime/Internal/VectorMath.h"
#include "refhost/ReferenceHost.h"
#include "testing/CoreEntries.h"
#include "kovrel/entries.h"

namespace {

using Kovrel::Ease;
using EaseFn = KovrelEaseFn;
using EvaluateFn = KovrelEaseEvaluateFn;

using testing_support::Bits;
float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

constexpr uint32_t kPosZero = 0x00000000u;
constexpr uint32_t kNegZero = 0x80000000u;
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kHalf = 0x3F000000u;
constexpr uint32_t kPosInf = 0x7F800000u;
constexpr uint32_t kNegInf = 0xFF800000u;
constexpr uint32_t kNaN = 0x7FC00000u;  // as an expectation: "any NaN"

bool IsNaNBits(uint32_t u) { return (u & 0x7F800000u) == 0x7F800000u && (u & 0x007FFFFFu) != 0; }

// Bits equal, or both NaN.
::testing::AssertionResult SameResult(uint32_t expected, uint32_t actual) {
    if (IsNaNBits(expected) ? IsNaNBits(actual) : expected == actual) return ::testing::AssertionSuccess();
    char text[96];
    std::snprintf(text, sizeof(text), "expected 0x%08X (%.9g), got 0x%08X (%.9g)", expected, FromBits(expected), actual,
                  FromBits(actual));
    return ::testing::AssertionFailure() << text;
}

// --- the entries -------------------------------------------------------------------

struct EaseEntry {
    const char* name;  // function name; the entry is Kovrel_EaseUtility_<name>
    Ease ease;
    const char* deliverable;
};

constexpr EaseEntry kEntries[] = {
    {"Linear", Ease::Linear, "kovrelease"},
    {"InSine", Ease::InSine, "kovrelease"},
    {"OutSine", Ease::OutSine, "kovrelease"},
    {"InOutSine", Ease::InOutSine, "kovrelease"},
    {"InQuad", Ease::InQuad, "kovrelease"},
    {"OutQuad", Ease::OutQuad, "kovrelease"},
    {"InOutQuad", Ease::InOutQuad, "kovrelease"},
    {"InCubic", Ease::InCubic, "kovrelease"},
    {"OutCubic", Ease::OutCubic, "kovrelease"},
    {"InOutCubic", Ease::InOutCubic, "kovrelease"},
    {"InQuart", Ease::InQuart, "kovrelease"},
    {"OutQuart", Ease::OutQuart, "kovrelease"},
    {"InOutQuart", Ease::InOutQuart, "kovrelease"},
    {"InQuint", Ease::InQuint, "kovrelease"},
    {"OutQuint", Ease::OutQuint, "kovrelease"},
    {"InOutQuint", Ease::InOutQuint, "kovrelease"},
    {"InExpo", Ease::InExpo, "kovrelease"},
    {"OutExpo", Ease::OutExpo, "kovrelease"},
    {"InOutExpo", Ease::InOutExpo, "kovrelease"},
    {"InCirc", Ease::InCirc, "kovrelease"},
    {"OutCirc", Ease::OutCirc, "kovrelease"},
    {"InOutCirc", Ease::InOutCirc, "kovrelease"},
    {"InElastic", Ease::InElastic, "kovreltext"},
    {"OutElastic", Ease::OutElastic, "kovreltext"},
    {"InOutElastic", Ease::InOutElastic, "kovreltext"},
    {"InBack", Ease::InBack, "kovrelease"},
    {"OutBack", Ease::OutBack, "kovrelease"},
    {"InOutBack", Ease::InOutBack, "kovreltext"},
    {"InBounce", Ease::InBounce, "kovreltext"},
    {"OutBounce", Ease::OutBounce, "kovreltext"},
    {"InOutBounce", Ease::InOutBounce, "kovreltext"},
};

const EaseEntry& EntryOf(Ease ease) { return kEntries[static_cast<int>(ease)]; }

EaseFn Function(Ease ease) {
    const EaseEntry& e = EntryOf(ease);
    const std::string symbol = std::string("Kovrel_EaseUtility_") + e.name;
    return refhost::Deliverable::Load(e.deliverable).Entry<EaseFn>(symbol.c_str());
}

EvaluateFn Dispatcher() {
    return refhost::Deliverable::Load("kovrelease").Entry<EvaluateFn>("Kovrel_EaseUtility_Evaluate");
}

TEST(EaseEntries, TableMatchesEnumOrder) {
    for (int i = 0; i <= 30; ++i) ASSERT_EQ(static_cast<int>(kEntries[i].ease), i) << kEntries[i].name;
}

// --- edge cases --------------------------------------------------------------------

struct EdgeCase {
    Ease ease;
    uint32_t input;
    uint32_t expected;  // kNaN: any NaN
};

// 0.25, 0.5, 0.75, 1.5, 2, -0.5 and friends by their bits.
constexpr uint32_t k0_25 = 0x3E800000u, k0_5 = kHalf, k0_75 = 0x3F400000u, k1_5 = 0x3FC00000u, k2 = 0x40000000u,
                   kMinus0_5 = 0xBF000000u;

const std::vector<EdgeCase>& EdgeCases() {
    static const std::vector<EdgeCase> cases = [] {
        std::vector<EdgeCase> c;
        // Exactly 0 at 0 and 1 at 1; the sine functions only at 0, where
        // InOutSine gives (1 - 1) * -0.5 = -0 and InOutBack 0 * (-c2) * 0.5 = -0.
        for (const EaseEntry& e : kEntries) {
            const bool sine = e.ease == Ease::InSine || e.ease == Ease::OutSine || e.ease == Ease::InOutSine;
            const bool negativeZero = e.ease == Ease::InOutSine || e.ease == Ease::InOutBack;
            c.push_back({e.ease, kPosZero, negativeZero ? kNegZero : kPosZero});
            if (!sine) c.push_back({e.ease, kOne, kOne});
        }
        // -0 equals 0 in the early tests, whose result is +0.
        for (Ease e : {Ease::InExpo, Ease::InOutExpo, Ease::InElastic, Ease::OutElastic, Ease::InOutElastic})
            c.push_back({e, kNegZero, kPosZero});
        // 0.5 takes the second half of every two-halved InOut function.
        for (Ease e : {Ease::InOutQuad, Ease::InOutCubic, Ease::InOutQuart, Ease::InOutQuint, Ease::InOutExpo,
                       Ease::InOutCirc, Ease::InOutBack, Ease::InOutBounce})
            c.push_back({e, k0_5, kHalf});
        const std::vector<EdgeCase> listed = {
            // exponentials at integral exponents
            {Ease::InExpo, k0_5, 0x3D000000u},        // 0.03125
            {Ease::OutExpo, k0_5, 0x3F780000u},       // 0.96875
            {Ease::InOutExpo, k0_25, 0x3C800000u},    // 0.015625
            {Ease::InOutExpo, k0_75, 0x3F7C0000u},    // 0.984375
            {Ease::InExpo, k2, 0x44800000u},          // 1024
            {Ease::OutExpo, kMinus0_5, 0xC1F80000u},  // -31
            // products only
            {Ease::OutQuad, k0_25, 0x3EE00000u},     // 0.4375
            {Ease::InOutQuad, k0_25, 0x3E000000u},   // 0.125
            {Ease::InQuart, k0_75, 0x3EA20000u},     // 0.31640625
            {Ease::InOutQuint, k0_25, 0x3C800000u},  // 0.015625
            // bounce
            {Ease::OutBounce, k0_25, 0x3EF20000u},    // 0.47265625
            {Ease::OutBounce, k0_5, 0x3F440000u},     // 0.765625
            {Ease::OutBounce, k0_75, 0x3F790000u},    // 0.97265625
            {Ease::InBounce, k0_5, 0x3E700000u},      // 0.234375
            {Ease::InOutBounce, k0_25, 0x3DF00000u},  // 0.1171875
            {Ease::InOutBounce, k0_75, 0x3F620000u},  // 0.8828125
            // bounce thresholds: on a threshold the later segment
            {Ease::OutBounce, 0x3EBA2E8Cu, kOne},         // 0.36363637: segment 2
            {Ease::OutBounce, 0x3EBA2E8Bu, 0x3F7FFFFEu},  // 0.36363634: segment 1
            {Ease::OutBounce, 0x3F68BA2Fu, kOne},         // 0.90909094: segment 4
            {Ease::OutBounce, 0x3F68BA2Eu, 0x3F7FFFFFu},  // 0.9090909: segment 3 (double test)
            // back
            {Ease::InBack, k0_5, 0xBDB39AC0u},     // -0.087697506
            {Ease::InOutBack, k0_25, 0xBDCC25FEu}, // -0.09968184
            {Ease::InOutBack, k0_75, 0x3F8CC260u}, // 1.0996819
            // outside [0, 1]
            {Ease::InQuad, kMinus0_5, 0x3E800000u},     // 0.25
            {Ease::InOutQuad, k2, 0xBF800000u},         // -1
            {Ease::OutCubic, k2, k2},                   // pow(-1, 3) = -1
            {Ease::OutQuart, k2, kPosZero},             // pow(-1, 4) = 1
            {Ease::OutBounce, k1_5, 0x404F0000u},       // 3.234375: segment 4 beyond 1
            {Ease::OutBounce, kMinus0_5, 0x3FF20000u},  // 1.890625: segment 1
            {Ease::InOutCirc, kMinus0_5, kHalf},        // 0.5
            {Ease::InCirc, k1_5, kNaN},                 // sqrt(-1.25)
            {Ease::OutCirc, kMinus0_5, kNaN},           // sqrt(-1.25)
            {Ease::InExpo, 0x415CCCCDu, kPosInf},       // 13.8: 2^128 overflows
            {Ease::OutExpo, 0xC14CCCCDu, kNegInf},      // -12.8: 1 - 2^128
        };
        c.insert(c.end(), listed.begin(), listed.end());
        // NaN in, NaN out, everywhere.
        for (const EaseEntry& e : kEntries) c.push_back({e.ease, kNaN, kNaN});
        return c;
    }();
    return cases;
}

// Each case through its standalone entry and, for 1..30, through the dispatcher.
void CheckCases(const std::vector<EdgeCase>& cases) {
    const EvaluateFn evaluate = Dispatcher();
    for (const EdgeCase& c : cases) {
        const float x = FromBits(c.input);
        const char* name = EntryOf(c.ease).name;
        SCOPED_TRACE(::testing::Message() << name << "(" << std::setprecision(9) << x << " = 0x" << std::hex << c.input << ")");
        EXPECT_TRUE(SameResult(c.expected, Bits(Function(c.ease)(x)))) << "standalone entry";
        if (c.ease != Ease::Linear) {
            EXPECT_TRUE(SameResult(c.expected, Bits(evaluate(x, static_cast<int32_t>(c.ease))))) << "dispatcher";
        }
    }
}

TEST(Ease, EdgeCases) { CheckCases(EdgeCases()); }

// The order of the steps fixes the bits: at inputs such as 0.3f every product
// and sum rounds, so a regrouped formula (c1 * (x * x * x) for c1 * x * x * x,
// 1 + (a + b) for (1 + a) + b, a float third bounce threshold ...) shows in
// the last bits. The expectations were worked out once, step by step in
// correctly rounded single precision, for the functions that need no
// platform routine but sqrt (and OutBack where its power is exact: (-0.75)^3,
// (-0.4375)^3, (-0.0625)^3); each input was picked so that such a regrouping
// changes the result.
TEST(Ease, ArithmeticOrderIsFixed) {
    CheckCases({
        {Ease::InQuad, 0x3DCCCCCDu, 0x3C23D70Bu},  // 0.1 -> 0.010000001
        {Ease::InQuad, 0x3E99999Au, 0x3DB851ECu},  // 0.3 -> 0.09
        {Ease::InQuad, 0x3F333333u, 0x3EFAE147u},  // 0.7 -> 0.48999998
        {Ease::OutQuad, 0x3DCCCCCDu, 0x3E428F60u},  // 0.1 -> 0.19000006
        {Ease::OutQuad, 0x3E99999Au, 0x3F028F5Cu},  // 0.3 -> 0.51
        {Ease::OutQuad, 0x3F333333u, 0x3F68F5C2u},  // 0.7 -> 0.90999997
        {Ease::InOutQuad, 0x3E99999Au, 0x3E3851ECu},  // 0.3 -> 0.18
        {Ease::InOutQuad, 0x3F333333u, 0x3F51EB85u},  // 0.7 -> 0.82
        {Ease::InCubic, 0x3E99999Au, 0x3CDD2F1Cu},  // 0.3 -> 0.027000003
        {Ease::InCubic, 0x3F333333u, 0x3EAF9DB2u},  // 0.7 -> 0.343
        {Ease::InOutCubic, 0x3E99999Au, 0x3DDD2F1Cu},  // 0.3 -> 0.10800001
        {Ease::InQuart, 0x3C23D70Au, 0x322BCC77u},  // 0.01 -> 1e-08
        {Ease::InQuart, 0x3F333333u, 0x3E75DCC6u},  // 0.7 -> 0.2401
        {Ease::InOutQuart, 0x3C23D70Au, 0x33ABCC77u},  // 0.01 -> 8e-08
        {Ease::InOutQuart, 0x3E99999Au, 0x3D84B5DEu},  // 0.3 -> 0.06480001
        {Ease::InQuint, 0x3E99999Au, 0x3B1F40A4u},  // 0.3 -> 0.0024300003
        {Ease::InQuint, 0x3F333333u, 0x3E2C1A8Au},  // 0.7 -> 0.16806999
        {Ease::InOutQuint, 0x3E99999Au, 0x3D1F40A4u},  // 0.3 -> 0.038880005
        {Ease::InCirc, 0x3E99999Au, 0x3D3CAA40u},  // 0.3 -> 0.0460608
        {Ease::InCirc, 0x3F333333u, 0x3E925BDEu},  // 0.7 -> 0.28585714
        {Ease::OutCirc, 0x3E99999Au, 0x3F36D211u},  // 0.3 -> 0.71414286
        {Ease::OutCirc, 0x3F333333u, 0x3F74355Cu},  // 0.7 -> 0.9539392
        {Ease::InOutCirc, 0x3E99999Au, 0x3DCCCCCCu},  // 0.3 -> 0.099999994
        {Ease::InOutCirc, 0x3F333333u, 0x3F666666u},  // 0.7 -> 0.9
        {Ease::InBack, 0x3DF5C28Fu, 0xBCA27BCBu},  // 0.12 -> -0.01983442
        {Ease::InBack, 0x3F333333u, 0x3DBE3178u},  // 0.7 -> 0.09286779
        {Ease::OutBack, 0x3E800000u, 0x3F5141C4u},  // 0.25 -> 0.81740975
        {Ease::OutBack, 0x3F100000u, 0x3F8CBB2Cu},  // 0.5625 -> 1.099462
        {Ease::OutBack, 0x3F700000u, 0x3F80C430u},  // 0.9375 -> 1.0059872
        {Ease::InOutBack, 0x3DCCCCCDu, 0xBD19AD0Eu},  // 0.1 -> -0.037518553
        {Ease::InOutBack, 0x3E99999Au, 0xBDA17372u},  // 0.3 -> -0.078833476
        {Ease::InOutBack, 0x3F028F5Cu, 0x3F0DE846u},  // 0.51 -> 0.55432546
        {Ease::InOutBack, 0x3F333333u, 0x3F8A1737u},  // 0.7 -> 1.0788335
        {Ease::OutBounce, 0x3C23D70Au, 0x3A463F13u},  // 0.01 -> 0.00075624994
        {Ease::OutBounce, 0x3EC39581u, 0x3F73B991u},  // 0.382 -> 0.95205027
        {Ease::OutBounce, 0x3F19999Au, 0x3F45C28Fu},  // 0.6 -> 0.7725
        {Ease::OutBounce, 0x3F45A1CBu, 0x3F742107u},  // 0.772 -> 0.95362896
        {Ease::OutBounce, 0x3F59999Au, 0x3F71F5C3u},  // 0.85 -> 0.9451563
        {Ease::OutBounce, 0x3F7851ECu, 0x3F7C7660u},  // 0.97 -> 0.98618126
        {Ease::InBounce, 0x3E99999Au, 0x3D8E1480u},  // 0.3 -> 0.06937504
        {Ease::InBounce, 0x3F333333u, 0x3EA3851Cu},  // 0.7 -> 0.31937492
        {Ease::InOutBounce, 0x3E99999Au, 0x3D3851E0u},  // 0.3 -> 0.044999957
        {Ease::InOutBounce, 0x3F333333u, 0x3F747AE2u},  // 0.7 -> 0.95500004
    });
}

// --- dispatcher --------------------------------------------------------------------

// A few thousand values over [-0.5, 1.5] on a fine grid (which hits 0, 0.5, 1
// and the bounce thresholds' neighbourhoods), the float neighbours of the
// points where branches change, and the special values.
std::vector<float> SweepInputs() {
    std::vector<float> xs;
    for (int i = 0; i <= 4096; ++i) xs.push_back(-0.5f + 2.0f * static_cast<float>(i) / 4096.0f);
    for (uint32_t centre : {kPosZero, kHalf, kOne, 0x3EBA2E8Cu, 0x3F3A2E8Cu, 0x3F68BA2Fu}) {
        for (int d = -3; d <= 3; ++d) xs.push_back(FromBits(centre + static_cast<uint32_t>(d)));
    }
    for (uint32_t u : {kNegZero, kPosInf, kNegInf, kNaN, 0xFFC00000u, 0x7FA00001u, 0x00000001u, 0x80000001u,
                       0x007FFFFFu, 0x807FFFFFu, 0x00800000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x415CCCCDu, 0xC14CCCCDu})
        xs.push_back(FromBits(u));
    return xs;
}

TEST(EaseDispatcher, MatchesEveryStandaloneEntry) {
    const EvaluateFn evaluate = Dispatcher();
    const std::vector<float> xs = SweepInputs();
    for (const EaseEntry& e : kEntries) {
        if (e.ease == Ease::Linear) continue;
        const EaseFn f = Function(e.ease);
        int failures = 0;
        for (float x : xs) {
            const uint32_t standalone = Bits(f(x));
            const uint32_t dispatched = Bits(evaluate(x, static_cast<int32_t>(e.ease)));
            if (!SameResult(standalone, dispatched)) {
                ADD_FAILURE() << e.name << "(0x" << std::hex << Bits(x) << "): standalone 0x" << standalone
                              << ", dispatcher 0x" << dispatched;
                if (++failures == 5) break;
            }
        }
    }
}

// Every ease value outside 1..30 is the identity: the same bits back, NaN
// payloads and signs included. Linear's own entry is the identity as well.
TEST(EaseDispatcher, OutOfRangeReturnsInputBits) {
    const EvaluateFn evaluate = Dispatcher();
    const EaseFn linear = Function(Ease::Linear);
    std::vector<float> xs = SweepInputs();
    for (uint32_t u : {0xFFC00001u, 0x7F800001u, 0xFFBFFFFFu}) xs.push_back(FromBits(u));  // more NaN payloads
    for (int32_t ease : {0, 31, -1, 32, 1000, INT_MIN, INT_MAX, INT_MIN + 1}) {
        for (float x : xs) {
            ASSERT_EQ(Bits(x), Bits(evaluate(x, ease))) << "ease " << ease << ", x 0x" << std::hex << Bits(x);
        }
    }
    for (float x : xs) ASSERT_EQ(Bits(x), Bits(linear(x))) << "Linear, x 0x" << std::hex << Bits(x);
}

// On [0, 1] the range stays close to [0, 1] except where a function is meant
// to overshoot: a wrong constant or a swapped half shows up as a jump. Each
// function is continuous there, so neighbouring samples stay close (the
// steepest, the circ functions beside their vertical tangents, move about 0.03
// per step of 1/2048).
TEST(EaseDispatcher, EveryFunctionIsContinuousOnUnitInterval) {
    const EvaluateFn evaluate = Dispatcher();
    for (const EaseEntry& e : kEntries) {
        float previous = evaluate(0.0f, static_cast<int32_t>(e.ease));
        for (int i = 1; i <= 2048; ++i) {
            const float x = static_cast<float>(i) / 2048.0f;
            const float y = evaluate(x, static_cast<int32_t>(e.ease));
            ASSERT_LT(std::fabs(y - previous), 0.05f) << e.name << " jumps at x = " << x;
            previous = y;
        }
    }
}

// InOutExpo and InOutElastic as the table writes them: the exponent is
// 20x - 10 in the first half and 10 - 20x in the second, chosen by x < 0.5
// (the library forms -|20x - 10|, which must be the same value).
TEST(Ease, InOutExpoAndElasticHalvesAsWritten) {
    namespace VM = Kovrel::VectorMath;
    const auto inOutExpo = [](float x) {
        if (x == 0.0f) return 0.0f;
        if (x == 1.0f) return 1.0f;
        if (x < 0.5f) return VM::Exp2(20.0f * x - 10.0f) * 0.5f;
        return (2.0f - VM::Exp2(10.0f - 20.0f * x)) * 0.5f;
    };
    const auto inOutElastic = [](float x) {
        if (x == 0.0f) return 0.0f;
        if (x == 1.0f) return 1.0f;
        const float s = VM::Sin((20.0f * x - 11.125f) * std::bit_cast<float>(0x3FB2B8C3u));  // 1.3962635
        if (x < 0.5f) return -VM::Exp2(20.0f * x - 10.0f) * s * 0.5f;
        return VM::Exp2(10.0f - 20.0f * x) * s * 0.5f + 1.0f;
    };
    std::vector<float> xs = SweepInputs();
    float below = 0.5f, above = 0.5f;
    for (int d = 0; d < 64; ++d) {  // the floats around the halves' edge
        xs.push_back(below);
        xs.push_back(above);
        below = std::nextafterf(below, 0.0f);
        above = std::nextafterf(above, 1.0f);
    }
    const EaseFn expo = Function(Ease::InOutExpo), elastic = Function(Ease::InOutElastic);
    for (float x : xs) {
        ASSERT_TRUE(SameResult(Bits(inOutExpo(x)), Bits(expo(x)))) << "InOutExpo(0x" << std::hex << Bits(x) << ")";
        ASSERT_TRUE(SameResult(Bits(inOutElastic(x)), Bits(elastic(x)))) << "InOutElastic(0x" << std::hex << Bits(x) << ")";
    }
}

// --- math routines ----------------------------------------------------------------

// Sine, cosine, powers and the base-2 exponential are the library's own
// routines (Runtime/Internal/VectorMath.h), tested in vector_math_test.cpp;
// the square root is the hardware's.
TEST(EaseMathRoutines, SqrtCorrectlyRounded) {
    // Rounding the double root to float is exact rounding (53 >= 2 * 24 + 2).
    for (int i = 0; i <= 10000; ++i) {
        const float y = 2.0f * static_cast<float>(i) / 10000.0f;
        ASSERT_EQ(Bits(static_cast<float>(std::sqrt(static_cast<double>(y)))), Bits(std::sqrt(y))) << y;
    }
    EXPECT_TRUE(std::isnan(std::sqrt(-1.25f)));
    EXPECT_EQ(kNegZero, Bits(std::sqrt(-0.0f)));
}

}  // namespace
