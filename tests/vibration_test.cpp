// VibrationHelper.EvaluateStrength through the three standalone entries of
// kovreltext (every argument by pointer).
//
//   p = powf(e_f, t * ((f * d) / -2pi_f)),  c = cosf((t * f - 0.5) * pi_f)
//   float:   (strength * p) * c
//   vector:  s = p * c, strength * s per component
//
// The reference below computes p and c with the same libm routines, so the
// entries must match it to the bit; the edge cases check the shape of the
// oscillation with tolerances where only the math routines decide the bits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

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

// p and c as the system computes them, every step one rounded float operation.
struct Reference {
    float p;
    float c;
    Reference(int32_t frequency, float d, float t) {
        const float pi = std::bit_cast<float>(0x40490FDBu);
        const float negTwoPi = std::bit_cast<float>(0xC0C90FDBu);
        const float e = std::bit_cast<float>(0x402DF854u);
        const float f = static_cast<float>(frequency);
        const float phase = t * f + (-0.5f);
        const float angle = phase * pi;
        const float k = (f * d) / negTwoPi;
        const float exponent = t * k;
        p = ::powf(e, exponent);
        c = ::cosf(angle);
    }
    float Scalar(float strength) const {
        const float scaled = strength * p;
        return scaled * c;
    }
    float Vector(float strength) const {
        const float s = p * c;
        return strength * s;
    }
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

TEST_F(VibrationTest, MatchesTheReferenceToTheBit) {
    std::mt19937 rng(20240601u);
    std::uniform_real_distribution<float> strengthDist(-50.0f, 50.0f);
    std::uniform_real_distribution<float> dampingDist(-1.0f, 3.0f);
    std::uniform_real_distribution<float> progressDist(-0.5f, 1.5f);
    std::uniform_int_distribution<int32_t> frequencyDist(-20, 40);
    for (int i = 0; i < 4000; ++i) {
        const Vector3 strength{strengthDist(rng), strengthDist(rng), strengthDist(rng)};
        const int32_t f = frequencyDist(rng);
        const float d = dampingDist(rng);
        const float t = progressDist(rng);
        const Reference ref(f, d, t);
        SCOPED_TRACE(::testing::Message() << "strength " << strength.x << " f " << f << " d " << d << " t " << t);

        ASSERT_EQ(Bits(EvalFloat(strength.x, f, d, t)), Bits(ref.Scalar(strength.x)));
        const Vector2 v2 = EvalVector2(Vector2{strength.x, strength.y}, f, d, t);
        ASSERT_EQ(Bits(v2.x), Bits(ref.Vector(strength.x)));
        ASSERT_EQ(Bits(v2.y), Bits(ref.Vector(strength.y)));
        const Vector3 v3 = EvalVector3(strength, f, d, t);
        ASSERT_EQ(Bits(v3.x), Bits(ref.Vector(strength.x)));
        ASSERT_EQ(Bits(v3.y), Bits(ref.Vector(strength.y)));
        ASSERT_EQ(Bits(v3.z), Bits(ref.Vector(strength.z)));
    }
}

TEST_F(VibrationTest, FloatAndVectorGroupingsDifferInTheLastBit) {
    // (strength * p) * c and strength * (p * c) round differently for some
    // inputs; search for one and check each form kept its own grouping.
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
        const Reference ref(10, 1.0f, t);
        EXPECT_EQ(Bits(scalar), Bits(ref.Scalar(strength)));
        EXPECT_EQ(Bits(vector.x), Bits(ref.Vector(strength)));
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
