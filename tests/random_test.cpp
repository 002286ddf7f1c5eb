// The xorshift generator and RandomHelper.
//
// The generator is compiled into the deliverables and not exported on its
// own. Its construction, draws and aborts are checked on the header itself,
// with the test's copy of the host table bound to the reference host's
// burst_abort (aborts then throw refhost::HostAbort here). What RandomHelper
// does with the host hash (two appends, seed then time, and the fold) and
// the order of the draws are checked through the shake update entries of
// kovrelcore, whose output start + v * r reveals r once v is known.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/Random.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"
#include "testing/CoreEntries.h"
#include "testing/PublicEntries.h"

namespace {

using Kovrel::Random;
using Kovrel::ShakeOptions;
using Kovrel::Vector2;
using Kovrel::Vector3;
using testing_support::MakeCore;
using testing_support::UpdateJobHarness;

using testing_support::Bits;

// The draw in [-1, 1) that a state u gives: 2 * r - 1 with r = 1.f(u >> 9) - 1.
float SignedDrawOf(uint32_t u) {
    const float r = std::bit_cast<float>(0x3F800000u | (u >> 9)) - 1.0f;
    return (r + r) + (-1.0f);
}

class RandomGeneratorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Kovrel::Host::g_HostFunctions.slots[Kovrel::Host::kBurstAbort] = refhost::Host::Resolve("burst_abort");
    }

    template <class Fn>
    static void ExpectAbort(Fn&& fn, const char* message) {
        try {
            fn();
            ADD_FAILURE() << "no abort, expected \"" << message << "\"";
        } catch (const refhost::HostAbort& abort) {
            EXPECT_EQ(abort.typeName(), "System.ArgumentException");
            EXPECT_EQ(abort.message(), message);
        }
    }
};

TEST_F(RandomGeneratorTest, ConstructionFromOneStepsOnce) {
    Random random = Random::Create(1);
    EXPECT_EQ(random.state, 0x00042021u);

    const float first = random.NextFloat();
    EXPECT_EQ(Bits(first), Bits(528.0f * 0x1p-23f));
    EXPECT_EQ(random.state, 0x04080601u);

    Random ranged = Random::Create(1);
    const float signedFirst = ranged.NextFloat(-1.0f, 1.0f);
    EXPECT_EQ(Bits(signedFirst), Bits(-1.0f + 528.0f * 0x1p-22f));
    EXPECT_NEAR(signedFirst, -0.9998741f, 1e-7f);
    EXPECT_EQ(ranged.state, 0x04080601u);
}

TEST_F(RandomGeneratorTest, DrawBounds) {
    // state, NextFloat(), NextFloat(-1, 1)
    struct Row {
        uint32_t state;
        float unit;
        float ranged;
    };
    const Row rows[] = {
        {0xFFFFFFFFu, 1.0f - 0x1p-23f, 1.0f - 0x1p-22f},  // the largest draws: never 1
        {0x000001FFu, 0.0f, -1.0f},                        // top 23 bits zero: exactly -1
        {0x80000000u, 0.5f, 0.0f},
        {0x00000200u, 0x1p-23f, -1.0f + 0x1p-22f},
    };
    for (const Row& row : rows) {
        Random a{row.state};
        Random b{row.state};
        EXPECT_EQ(Bits(a.NextFloat()), Bits(row.unit)) << std::hex << row.state;
        EXPECT_EQ(Bits(b.NextFloat(-1.0f, 1.0f)), Bits(row.ranged)) << std::hex << row.state;
        EXPECT_EQ(a.state, Random::Step(row.state));
    }
}

TEST_F(RandomGeneratorTest, NextIntTakesTheHighWordOfTheProduct) {
    // floor(u * max / 2^32); 2^32 / 26 = 165191049.85
    struct Row {
        uint32_t state;
        int32_t max;
        int32_t expected;
    };
    const Row rows[] = {
        {1u, 26, 0},           {165191049u, 26, 0}, {165191050u, 26, 1}, {0x80000000u, 26, 13},
        {0xFFFFFFFFu, 26, 25}, {0xFFFFFFFFu, 0, 0}, {12345u, 0, 0},      {0xFFFFFFFFu, 0x7FFFFFFF, 0x7FFFFFFE},
    };
    for (const Row& row : rows) {
        Random random{row.state};
        EXPECT_EQ(random.NextInt(row.max), row.expected) << row.state << " " << row.max;
        EXPECT_EQ(random.state, Random::Step(row.state)) << "the state steps, max 0 included";
    }
}

TEST_F(RandomGeneratorTest, InitStateIsAFixedNonZeroState) {
    Random a{0};
    Random b{0x1234u};
    a.InitState();
    b.InitState();
    EXPECT_NE(a.state, 0u);
    EXPECT_EQ(a.state, b.state);
}

TEST_F(RandomGeneratorTest, FailuresAbortWithTheirMessages) {
    ExpectAbort([] { Random::Create(0); }, "Seed must be non-zero");
    ExpectAbort([] { Random{0}.NextState(); }, "Invalid state 0. Random object has not been properly initialized");
    ExpectAbort([] { Random{0}.NextFloat(); }, "Invalid state 0. Random object has not been properly initialized");
    ExpectAbort([] { Random{0}.NextFloat(-1.0f, 1.0f); },
                "Invalid state 0. Random object has not been properly initialized");
    ExpectAbort([] { Random{0}.NextInt(5); }, "Invalid state 0. Random object has not been properly initialized");
    ExpectAbort([] { Random{7}.NextInt(-1); }, "min must be less than or equal to max");
}

// --- RandomHelper through the shake entries -----------------------------------

// Two words whose fold (lo ^ hi of w0 ^ w1) is 1: the generator built from
// them is the one constructed from 1. A wrong fold (one word, one half) would
// give another seed.
constexpr uint64_t kWord0 = 0x0123456789ABCDEFull;
constexpr uint64_t kWord1 = kWord0 ^ 0xDEADBEEFDEADBEEEull;

void HashFoldingToOne(const void*, int32_t, int32_t, int32_t, Kovrel::Hash128* hash) {
    hash->u64_0 = kWord0;
    hash->u64_1 = kWord1;
}

// A shake motion whose progress is 0.5 at the time it is evaluated, so that
// the strength v is well away from zero.
template <class Harness>
void SetUpHalfwayShake(Harness& h, size_t n, double time = 0.5) {
    h.Resize(n);
    for (size_t i = 0; i < n; ++i) {
        auto& r = h.motions[i];
        r.Core = MakeCore();
        r.Core.Time = time - 0.125;
        r.Options = ShakeOptions{7, 0.5f, static_cast<uint32_t>(1000 + i)};
    }
    h.deltaTime[0] = 0.125;
}

using FloatShake = UpdateJobHarness<float, ShakeOptions, Kovrel::Adapters::FloatShakeMotionAdapter>;
using Vector3Shake = UpdateJobHarness<Vector3, ShakeOptions, Kovrel::Adapters::Vector3ShakeMotionAdapter>;

class RandomHelperTest : public ::testing::Test {
protected:
    void TearDown() override {
        auto& host = refhost::Host::Instance();
        host.SetHashFunction(nullptr);
        host.RecordHashAppends(false);
        host.ClearHashAppends();
    }

    using VibrationVector3 = testing_support::VibrationEntry<Vector3>;
    // v for a record through the standalone vibration entry of kovreltext.
    static Vector3 Strength(const Vector3& end, const ShakeOptions& options, float progress) {
        static const auto entry = refhost::Deliverable::Load("kovreltext")
                                      .Entry<VibrationVector3>("Kovrel_VibrationHelper_EvaluateStrength_Vector3");
        Vector3 v{};
        entry(&end, &options.Frequency, &options.DampingRatio, &progress, &v);
        return v;
    }
};

TEST_F(RandomHelperTest, HashIsAskedTwiceSeedThenTime) {
    auto& host = refhost::Host::Instance();
    FloatShake h("FloatShakeMotionAdapter");
    SetUpHalfwayShake(h, 3);
    h.motions[1].Options.RandomSeed = 0;  // an ordinary seed
    host.ClearHashAppends();
    host.RecordHashAppends(true);
    h.Run({.workers = 1, .rangeSize = 3});
    host.RecordHashAppends(false);

    const std::vector<refhost::HashAppend> appends = host.HashAppends();
    ASSERT_EQ(appends.size(), 6u) << "two appends per evaluation";
    const double time = 0.5;
    for (size_t i = 0; i < 3; ++i) {
        const refhost::HashAppend& seed = appends[2 * i];
        const refhost::HashAppend& when = appends[2 * i + 1];
        EXPECT_EQ(seed.startIndex, 0);
        EXPECT_EQ(seed.count, 1);
        EXPECT_EQ(seed.elementSize, 4);
        ASSERT_EQ(seed.bytes.size(), 4u);
        EXPECT_EQ(std::memcmp(seed.bytes.data(), &h.motions[i].Options.RandomSeed, 4), 0) << i;
        EXPECT_EQ(when.startIndex, 0);
        EXPECT_EQ(when.count, 1);
        EXPECT_EQ(when.elementSize, 8);
        ASSERT_EQ(when.bytes.size(), 8u);
        EXPECT_EQ(std::memcmp(when.bytes.data(), &time, 8), 0) << i;
    }
}

TEST_F(RandomHelperTest, OneGeneratorPerVectorEvaluation) {
    auto& host = refhost::Host::Instance();
    Vector3Shake h("Vector3ShakeMotionAdapter");
    SetUpHalfwayShake(h, 2);
    host.ClearHashAppends();
    host.RecordHashAppends(true);
    h.Run({.workers = 1, .rangeSize = 2});
    host.RecordHashAppends(false);
    EXPECT_EQ(host.HashAppends().size(), 4u) << "x, y and z come from one generator";
}

TEST_F(RandomHelperTest, DrawsAreSuccessiveStatesOfTheFoldedHash) {
    // The fold is 1: x from step(1) = 0x00042021 (-0.9998741), y from the next
    // state 0x04080601, z from the one after.
    refhost::Host::Instance().SetHashFunction(HashFoldingToOne);
    Vector3Shake h("Vector3ShakeMotionAdapter");
    SetUpHalfwayShake(h, 1);
    h.motions[0].StartValue = Vector3{0.25f, -3.0f, 100.0f};
    h.motions[0].EndValue = Vector3{2.0f, -5.0f, 0.75f};
    h.PoisonOutput();
    h.Run({.workers = 1});

    const uint32_t s1 = 0x00042021u;
    const uint32_t s2 = Random::Step(s1);
    const uint32_t s3 = Random::Step(s2);
    ASSERT_EQ(s2, 0x04080601u);
    const Vector3 r{SignedDrawOf(s1), SignedDrawOf(s2), SignedDrawOf(s3)};
    EXPECT_NEAR(r.x, -0.9998741f, 1e-7f);

    const auto& rec = h.motions[0];
    const Vector3 v = Strength(rec.EndValue, rec.Options, 0.5f);
    const Vector3 out = h.output[0];
    EXPECT_EQ(Bits(out.x), Bits(rec.StartValue.x + v.x * r.x));
    EXPECT_EQ(Bits(out.y), Bits(rec.StartValue.y + v.y * r.y));
    EXPECT_EQ(Bits(out.z), Bits(rec.StartValue.z + v.z * r.z));
}

TEST_F(RandomHelperTest, PositiveAndNegativeZeroTimesHashDifferently) {
    // Time -0.0 stays -0.0 when the step is -0.0 (-0.0 + -0.0); a negative
    // delay puts both at progress 0.5.
    FloatShake h("FloatShakeMotionAdapter");
    h.Resize(2);
    for (auto& r : h.motions) {
        r.Core = MakeCore();
        r.Core.Delay = -0.5f;
        r.StartValue = 0.0f;
        r.EndValue = 1.0f;
        r.Options = ShakeOptions{3, 0.0f, 42u};
    }
    h.motions[0].Core.Time = 0.0;
    h.motions[1].Core.Time = -0.0;
    h.motions[1].Core.TimeKind = 1;
    h.deltaTime[0] = 0.0;
    h.deltaTime[1] = -0.0;

    auto& host = refhost::Host::Instance();
    host.ClearHashAppends();
    host.RecordHashAppends(true);
    h.Run({.workers = 1, .rangeSize = 2});
    host.RecordHashAppends(false);

    ASSERT_FALSE(std::signbit(h.motions[0].Core.Time));
    ASSERT_TRUE(std::signbit(h.motions[1].Core.Time));
    const auto appends = host.HashAppends();
    ASSERT_EQ(appends.size(), 4u);
    EXPECT_NE(appends[1].bytes, appends[3].bytes) << "the hash sees bytes, not values";
    EXPECT_NE(Bits(h.output[0]), Bits(h.output[1]));
}

}  // namespace
