// VibrationHelper.EvaluateStrength through the three standalone entries of
// kovreltext (every argument by pointer).
//
//   p = powf(e_f, t * ((f * d) / -2pi_f)),  c = cosf((t * f - 0.5) * pi_f)
//   float:   (strength * p) * c
//   vector:  s = p * c, strength * s per component
//
// Bits are pinned by a table of recorded results (inputs across frequencies,
// damping ratios, progress inside and outside [0, 1]); the edge cases check
// the shape of the oscillation with tolerances where only the math routines
// decide the bits.
//
// Regenerating the table (after a deliberate change of the math routines'
// last bits): run `vibration_test --gtest_filter=*RecordedBits*`; every row
// that differs is printed in the table's own format with the observed bits,
// ready to paste over the old row.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "host/HostTypes.h"
#include "refhost/ReferenceHost.h"
#include "testing/CoreEntries.h"
#include "testing/PublicEntries.h"

namespace {

using Kovrel::Vector2;
using Kovrel::Vector3;

using testing_support::Bits;

using FloatEntry = testing_support::VibrationEntry<float>;
using Vector2Entry = testing_support::VibrationEntry<Vector2>;
using Vector3Entry = testing_support::VibrationEntry<Vector3>;

constexpr uint32_t kPoison = 0xCDCDCDCDu;

class VibrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto& text = refhost::Deliverable::Load("kovreltext");
        floatEntry = text.Entry<FloatEntry>("Kovrel_VibrationHelper_EvaluateStrength_Float");
        vector2Entry = text.Entry<Vector2Entry>("Kovrel_VibrationHelper_EvaluateStrength_Vector2");
        vector3Entry = text.Entry<Vector3Entry>("Kovrel_VibrationHelper_EvaluateStrength_Vector3");
    }

    static float EvalFloat(float strength, int32_t f, float d, float t) {
        float result = std::bit_cast<float>(kPoison);
        floatEntry(&strength, &f, &d, &t, &result);
        return result;
    }
    static Vector2 EvalVector2(Vector2 strength, int32_t f, float d, float t) {
        Vector2 result;
        std::memset(&result, 0xCD, sizeof(result));
        vector2Entry(&strength, &f, &d, &t, &result);
        return result;
    }
    static Vector3 EvalVector3(Vector3 strength, int32_t f, float d, float t) {
        Vector3 result;
        std::memset(&result, 0xCD, sizeof(result));
        vector3Entry(&strength, &f, &d, &t, &result);
        return result;
    }
    // The factor p * c (strength 1 through the vector form).
    static float Factor(int32_t f, float d, float t) { return EvalVector2(Vector2{1.0f, 1.0f}, f, d, t).x; }

    static inline FloatEntry floatEntry = nullptr;
    static inline Vector2Entry vector2Entry = nullptr;
    static inline Vector3Entry vector3Entry = nullptr;
};

TEST_F(VibrationTest, EndpointsGiveExactZeroWithoutComputing) {
    // A NaN strength would poison any product: a zero result shows nothing was computed.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float t : {0.0f, -0.0f, 1.0f}) {
        EXPECT_EQ(Bits(EvalFloat(nan, 10, 1.0f, t)), 0u) << t;
        const Vector2 v2 = EvalVector2(Vector2{nan, 5.0f}, 10, 1.0f, t);
        EXPECT_EQ(Bits(v2.x), 0u);
        EXPECT_EQ(Bits(v2.y), 0u);
        const Vector3 v3 = EvalVector3(Vector3{nan, -5.0f, 1e30f}, 10, 1.0f, t);
        EXPECT_EQ(Bits(v3.x), 0u);
        EXPECT_EQ(Bits(v3.y), 0u);
        EXPECT_EQ(Bits(v3.z), 0u);
    }
    // Just inside the endpoints the formula runs.
    EXPECT_NE(Bits(EvalFloat(1.0f, 10, 1.0f, std::nextafter(1.0f, 0.0f))), 0u);
    EXPECT_NE(Bits(EvalFloat(1.0f, 10, 1.0f, 0x1p-149f)), 0u);
}

TEST_F(VibrationTest, ShapeOfTheOscillation) {
    struct Row {
        const char* name;
        int32_t frequency;
        float damping;
        float t;
        float factor;     // expected p * c
        float tolerance;  // absolute
    };
    const Row rows[] = {
        // angle 2pi, exponent -0.3978873: e^-0.3978873 = 0.67174
        {"damped example", 10, 1.0f, 0.25f, 0.67174f, 2e-5f},
        {"no damping: undamped cosine", 10, 0.0f, 0.25f, 1.0f, 1e-6f},
        // angle -pi/2 at every progress: cos(-1.5707964) = -4.371139e-8
        {"frequency 0", 0, 1.0f, 0.5f, -4.371139e-8f, 1e-13f},
        {"frequency 0, other progress", 0, 3.0f, 0.9f, -4.371139e-8f, 1e-13f},
        {"negative damping grows", 10, -1.0f, 0.25f, 1.4886762f, 2e-5f},
        {"negative frequency", -10, 1.0f, 0.25f, -1.4886762f, 2e-5f},  // angle -3pi
        // angle -3pi, exponent +0.3978873: not clamped
        {"progress below 0", 10, 1.0f, -0.25f, -1.4886762f, 2e-5f},
        {"progress above 1", 10, 1.0f, 1.25f, 0.1367724f, 2e-5f},  // angle 12pi, e^-1.9894
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(Factor(row.frequency, row.damping, row.t), row.factor, row.tolerance);
        EXPECT_NEAR(EvalFloat(1.0f, row.frequency, row.damping, row.t), row.factor, row.tolerance);
        EXPECT_NEAR(EvalFloat(-4.0f, row.frequency, row.damping, row.t), -4.0f * row.factor, 4.0f * row.tolerance);
    }
    // Frequency 0: a hair off zero, not exactly on it.
    EXPECT_NE(Bits(EvalFloat(1.0f, 0, 1.0f, 0.5f)), 0u);
}

TEST_F(VibrationTest, NaNProgressGivesNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(EvalFloat(1.0f, 10, 1.0f, nan)));
    const Vector3 v = EvalVector3(Vector3{1.0f, 2.0f, 3.0f}, 10, 1.0f, nan);
    EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z));
}

// Recorded results: strength (x, y, z), frequency, damping ratio, progress ->
// bits of the float entry on strength x, and of the vector entries' three
// components (the Vector2 entry gives the first two).
struct RecordedRow {
    float sx, sy, sz;
    int32_t frequency;
    float damping, t;
    uint32_t scalar, vx, vy, vz;
};
const RecordedRow kRecordedRows[] = {
        {1.0f, -2.5f, 40.0f, 10, 1.0f, 0.25f, 0x3F2BF701u, 0x3F2BF701u, 0xBFD6F4C1u, 0x41D6F4C1u},
        {3.0f, -0.125f, 1e-3f, 7, 0.8f, 0.3f, 0x3F35A508u, 0x3F35A507u, 0xBCF2315Fu, 0x39780168u},
        {-17.5f, 0.5f, 9.75f, 1, 0.0f, 0.5f, 0xC18C0000u, 0xC18C0000u, 0x3F000000u, 0x411C0000u},
        {50.0f, -50.0f, 12.34f, 40, 3.0f, 0.999f, 0xB30B467Au, 0xB30B467Au, 0x330B467Au, 0xB2097E1Au},
        {0.1f, 7.7f, -3.3f, -20, -1.0f, 0.7f, 0x31C0A987u, 0x31C0A987u, 0x34E7CBF6u, 0xB446AED3u},
        {5.0f, 5.0f, 5.0f, 25, 0.5f, 1.3f, 0x3EC0C4FBu, 0x3EC0C4FBu, 0x3EC0C4FBu, 0x3EC0C4FBu},
        {-8.0f, 2.0f, 0.25f, 3, 2.0f, -0.4f, 0xC0DC7802u, 0xC0DC7802u, 0x3FDC7802u, 0x3E5C7802u},
        {1e-3f, 1e3f, -1e-30f, 15, 0.1f, 0.01f, 0x39ED7445u, 0x39ED7445u, 0x43E27436u, 0x8D12FA1Eu},
        {2.2f, -4.4f, 6.6f, 0, 1.0f, 0.5f, 0xB3CE834Cu, 0xB3CE834Cu, 0x344E834Cu, 0xB49AE279u},
        {33.3f, -0.07f, 1.5f, 12, 1.0f, 0.123456f, 0xC1D21632u, 0xC1D21633u, 0x3D621C81u, 0xBF9769F2u},
        {9.9f, -9.9f, 0.99f, 10, 1.0f, 0.6f, 0x36A82554u, 0x36A82553u, 0xB6A82553u, 0x35068443u},
        {-1.0f, 1.0f, -1.0f, -10, 1.0f, 0.25f, 0x3FBE8CF2u, 0x3FBE8CF2u, 0xBFBE8CF2u, 0x3FBE8CF2u},
        {4.5f, -6.25f, 7.125f, 2, -0.5f, 0.875f, 0xC06A138Bu, 0xC06A138Bu, 0x40A28D92u, 0xC0B94F79u},
        {0.001f, -42.0f, 17.0f, 33, 2.5f, 0.0625f, 0x38B41476u, 0x38B41475u, 0xC066D0B8u, 0x3FBAD9BAu},
        {12.0f, 3.0f, -0.5f, 5, 0.3f, 0.45f, 0x40F3DEFFu, 0x40F3DEFFu, 0x3FF3DEFFu, 0xBEA294AAu},
        {-25.0f, 25.0f, 0.75f, 18, 0.05f, 0.95f, 0x40D7C367u, 0x40D7C366u, 0xC0D7C366u, 0xBE4F21FCu},
        {6.0f, -6.0f, 6.0f, -3, 1.5f, 1.45f, 0xC171A2BFu, 0xC171A2BFu, 0x4171A2BFu, 0xC171A2BFu},
        {0.333f, 0.666f, -0.999f, 9, 1.0f, 0.111f, 0x3A69EB69u, 0x3A69EB69u, 0x3AE9EB69u, 0xBB2F708Fu},
        {45.5f, -13.0f, 2.0f, 27, 0.9f, 0.5f, 0xC0D28C69u, 0xC0D28C69u, 0x3FF0A078u, 0xBE9413FBu},
        {-0.25f, 8.0f, -16.0f, 4, 0.0f, 0.2f, 0xBE167917u, 0xBE167917u, 0x40967917u, 0xC1167917u},
};

TEST_F(VibrationTest, RecordedBits) {
    for (const RecordedRow& row : kRecordedRows) {
        const float scalar = EvalFloat(row.sx, row.frequency, row.damping, row.t);
        const Vector2 v2 = EvalVector2(Vector2{row.sx, row.sy}, row.frequency, row.damping, row.t);
        const Vector3 v3 = EvalVector3(Vector3{row.sx, row.sy, row.sz}, row.frequency, row.damping, row.t);
        const bool same = Bits(scalar) == row.scalar && Bits(v3.x) == row.vx && Bits(v3.y) == row.vy &&
                          Bits(v3.z) == row.vz;
        EXPECT_TRUE(same) << "observed: " << [&] {
            char line[200];
            std::snprintf(line, sizeof(line), "{%af, %af, %af, %d, %af, %af, 0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu},",
                          static_cast<double>(row.sx), static_cast<double>(row.sy), static_cast<double>(row.sz),
                          row.frequency, static_cast<double>(row.damping), static_cast<double>(row.t), Bits(scalar),
                          Bits(v3.x), Bits(v3.y), Bits(v3.z));
            return std::string(line);
        }();
        // The Vector2 entry is the Vector3 entry's first two components.
        EXPECT_EQ(Bits(v2.x), Bits(v3.x));
        EXPECT_EQ(Bits(v2.y), Bits(v3.y));
    }
}

TEST_F(VibrationTest, FloatAndVectorGroupingsDifferInTheLastBit) {
    // (strength * p) * c and strength * (p * c) round differently for some
    // inputs; search for one: the two forms keep their own groupings, a
    // rounding apart. (The recorded rows pin each form's bits.)
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> strengthDist(0.1f, 10.0f);
    std::uniform_real_distribution<float> progressDist(0.0f, 1.0f);
    bool found = false;
    for (int i = 0; i < 10000 && !found; ++i) {
        const float strength = strengthDist(rng);
        const float t = progressDist(rng);
        const float scalar = EvalFloat(strength, 10, 1.0f, t);
        const Vector2 vector = EvalVector2(Vector2{strength, strength}, 10, 1.0f, t);
        if (Bits(scalar) == Bits(vector.x)) continue;
        found = true;
        const uint32_t gap = Bits(scalar) > Bits(vector.x) ? Bits(scalar) - Bits(vector.x) : Bits(vector.x) - Bits(scalar);
        EXPECT_LE(gap, 2u) << "the groupings differ by rounding only";
    }
    EXPECT_TRUE(found) << "no input where the two groupings round differently";
}

TEST_F(VibrationTest, VectorsScaleOneFactorPerComponent) {
    // Every component is strength_i * s with the same s = p * c.
    const float s = Factor(7, 0.8f, 0.3f);
    const Vector3 strength{3.0f, -0.125f, 1e-3f};
    const Vector3 v = EvalVector3(strength, 7, 0.8f, 0.3f);
    EXPECT_EQ(Bits(v.x), Bits(strength.x * s));
    EXPECT_EQ(Bits(v.y), Bits(strength.y * s));
    EXPECT_EQ(Bits(v.z), Bits(strength.z * s));
    // A zero strength component stays zero.
    const Vector2 z = EvalVector2(Vector2{0.0f, 2.0f}, 7, 0.8f, 0.3f);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(Bits(z.y), Bits(2.0f * s));
}

}  // namespace
