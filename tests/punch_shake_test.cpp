// Punch and shake motions through the six update entries.
//
//   punch:  Output = start + v                    v = EvaluateStrength(end, f, d, progress)
//   shake:  Output = start + v * r                r = draws in [-1, 1) of the generator
//                                                     built from hash(seed, time)
//
// v comes from the standalone vibration entry of kovreltext (checked to the
// bit in vibration_test); r from the test's copy of the generator seeded with
// the fold of the reference host's default hash. One typed suite runs over
// all six kinds; the fixed seed that replaces a zero fold, over the three shakes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "host/Random.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"
#include "testing/EntryKinds.h"
#include "testing/TypedTestLists.h"
#include "testing/PublicEntries.h"
#include "testing/SeedFoldHash.h"

namespace {

using Kovrel::MotionStatus;
using Kovrel::ShakeOptions;
using Kovrel::Vector2;
using Kovrel::Vector3;
using testing_support::MakeCore;

// --- value helpers --------------------------------------------------------------

template <class T>
struct Components {
    float c[sizeof(T) / sizeof(float)];
};
template <class T>
Components<T> Split(const T& v) {
    Components<T> out;
    std::memcpy(out.c, &v, sizeof(T));
    return out;
}
template <class T>
T Join(const Components<T>& c) {
    T v;
    std::memcpy(&v, c.c, sizeof(T));
    return v;
}
template <class T>
bool SameBits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
template <class T>
bool IsPoisoned(const T& v) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (bytes[i] != 0xCD) return false;
    return true;
}
template <class T>
std::string Show(const T& v) {
    std::string s;
    for (float f : Split(v).c) s += std::to_string(f) + " ";
    return s;
}

// v through the standalone vibration entry of kovreltext.
template <class T>
T Strength(const T& end, int32_t frequency, float damping, float progress) {
    using Fn = testing_support::VibrationEntry<T>;
    const char* name = std::is_same_v<T, float>     ? "Kovrel_VibrationHelper_EvaluateStrength_Float"
                       : std::is_same_v<T, Vector2> ? "Kovrel_VibrationHelper_EvaluateStrength_Vector2"
                                                    : "Kovrel_VibrationHelper_EvaluateStrength_Vector3";
    static const Fn entry = refhost::Deliverable::Load("kovreltext").Entry<Fn>(name);
    T v;
    entry(&end, &frequency, &damping, &progress, &v);
    return v;
}

// The fold of the reference host's hash of (seed, time): two appends, seed first.
uint32_t Fold(uint32_t seed, double time) {
    Kovrel::Hash128 hash{0, 0};
    refhost::Host::DefaultHash(&seed, 0, 1, 4, &hash);
    refhost::Host::DefaultHash(&time, 0, 1, 8, &hash);
    const uint64_t x = hash.u64_0 ^ hash.u64_1;
    return static_cast<uint32_t>(x) ^ static_cast<uint32_t>(x >> 32);
}

// What a record's output must be at a progress, a shake drawing from a
// generator constructed from `fold` (unused for punches).
template <class K, class Record>
typename K::Value ExpectedFromFold(const Record& r, float progress, uint32_t fold) {
    using T = typename K::Value;
    const auto start = Split(r.StartValue);
    const auto v = Split(Strength<T>(r.EndValue, r.Options.Frequency, r.Options.DampingRatio, progress));
    Components<T> out;
    if constexpr (K::kShake) {
        Kovrel::Random random = Kovrel::Random::Create(fold);
        for (int i = 0; i < K::kComponents; ++i) {
            const float draw = random.NextFloat(-1.0f, 1.0f);  // x, then y, then z
            out.c[i] = start.c[i] + v.c[i] * draw;
        }
    } else {
        for (int i = 0; i < K::kComponents; ++i) out.c[i] = start.c[i] + v.c[i];
    }
    return Join(out);
}

// ... and at a time, the shake's generator from the host hash of seed and time.
template <class K, class Record>
typename K::Value Expected(const Record& r, float progress, double time) {
    if constexpr (K::kShake) {
        return ExpectedFromFold<K>(r, progress, Fold(r.Options.RandomSeed, time));
    } else {
        return ExpectedFromFold<K>(r, progress, 0u);
    }
}

template <class T>
T RandomValue(std::mt19937& rng, float lo, float hi) {
    std::uniform_real_distribution<float> dist(lo, hi);
    Components<T> c;
    for (float& f : c.c) f = dist(rng);
    return Join(c);
}

// A randomized workload: every ease but the curve, loop types, delays, time
// kinds, statuses, keep and skip flags, overshooting progress included.
template <class K>
void FillWorkload(typename K::Harness& h, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    h.Resize(n);
    for (size_t i = 0; i < n; ++i) {
        auto& r = h.motions[i];
        r.Core = MakeCore(0.2f + 2.0f * unit(rng), static_cast<int32_t>(rng() % 5) - 1);
        r.Core.Ease = static_cast<int32_t>(rng() % 31);
        r.Core.LoopType = static_cast<uint8_t>(rng() % 5);
        r.Core.DelayType = static_cast<uint8_t>(rng() % 2);
        r.Core.Delay = unit(rng) < 0.3f ? 0.3f * unit(rng) : 0.0f;
        r.Core.TimeKind = static_cast<uint8_t>(rng() % 4);
        r.Core.Time = 3.0 * unit(rng);
        const uint32_t roll = rng() % 20;
        if (roll == 0) r.Core.Status = static_cast<uint8_t>(MotionStatus::Stopped);
        if (roll == 1) r.Core.Status = static_cast<uint8_t>(MotionStatus::Running);
        r.Core.KeepAfterCompletion = (rng() % 4 == 0) ? 1 : 0;
        r.Core.SkipUpdate = (rng() % 16 == 0) ? 1 : 0;
        r.StartValue = RandomValue<typename K::Value>(rng, -10.0f, 10.0f);
        r.EndValue = RandomValue<typename K::Value>(rng, -5.0f, 5.0f);
        r.Options.Frequency = static_cast<int32_t>(rng() % 25) - 3;
        r.Options.DampingRatio = -0.5f + 2.5f * unit(rng);
        if constexpr (K::kShake) r.Options.RandomSeed = static_cast<uint32_t>(rng());
    }
    h.deltaTime[0] = 1.0 / 60.0;
    h.deltaTime[1] = 1.0 / 30.0;
    h.deltaTime[2] = 0.1;
}

template <class K>
class PunchShakeTest : public ::testing::Test {
protected:
    using T = typename K::Value;
    using Harness = typename K::Harness;

    static void SetUpTestSuite() {
        // The test's copy of the generator aborts through the host too.
        Kovrel::Host::g_HostFunctions.slots[Kovrel::Host::kBurstAbort] = refhost::Host::Resolve("burst_abort");
    }

    // Runs the workload for some frames in two harnesses and requires equal
    // records, outputs and completed sets after every frame.
    static void ExpectSameRuns(Harness& a, const refhost::RunOptions& optionsA, Harness& b,
                               const refhost::RunOptions& optionsB, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            SCOPED_TRACE(::testing::Message() << "frame " << frame);
            a.PoisonOutput();
            b.PoisonOutput();
            a.ClearCompleted();
            b.ClearCompleted();
            a.Run(optionsA);
            b.Run(optionsB);
            ASSERT_EQ(std::memcmp(a.motions.data(), b.motions.data(), a.motions.size() * sizeof(a.motions[0])), 0);
            ASSERT_EQ(std::memcmp(a.output.data(), b.output.data(), a.output.size() * sizeof(T)), 0);
            ASSERT_EQ(a.Completed(), b.Completed());
        }
    }
};

TYPED_TEST_SUITE(PunchShakeTest, testing_support::VibrationEntryKinds, testing_support::EntryKindNames);

TYPED_TEST(PunchShakeTest, OutputIsStartPlusScaledStrength) {
    using K = TypeParam;
    typename K::Harness h(K::kAdapter);
    std::mt19937 rng(99u);
    std::uniform_real_distribution<float> progressDist(0.001f, 0.999f);
    const size_t n = 257;
    h.Resize(n);
    std::vector<float> progress(n);
    for (size_t i = 0; i < n; ++i) {
        auto& r = h.motions[i];
        r.Core = MakeCore();  // Linear, one second: progress = time
        progress[i] = progressDist(rng);
        r.Core.Time = progress[i];
        r.StartValue = RandomValue<typename K::Value>(rng, -100.0f, 100.0f);
        r.EndValue = RandomValue<typename K::Value>(rng, -20.0f, 20.0f);
        r.Options.Frequency = static_cast<int32_t>(i % 23) - 2;
        r.Options.DampingRatio = static_cast<float>(i % 7) * 0.4f - 0.4f;
        if constexpr (K::kShake) r.Options.RandomSeed = static_cast<uint32_t>(rng());
    }
    h.PoisonOutput();
    h.Run();
    for (size_t i = 0; i < n; ++i) {
        const auto& r = h.motions[i];
        ASSERT_EQ(r.Core.Status, static_cast<uint8_t>(MotionStatus::Running));
        const auto expected = Expected<K>(r, progress[i], r.Core.Time);
        EXPECT_TRUE(SameBits(h.output[i], expected))
            << "index " << i << ": " << Show(h.output[i]) << "expected " << Show(expected);
    }
}

TYPED_TEST(PunchShakeTest, RestsExactlyOnStartValue) {
    using K = TypeParam;
    typename K::Harness h(K::kAdapter);
    struct Row {
        const char* name;
        double time;        // time after the step
        bool zeroStrength;  // EndValue all zero
        MotionStatus status;
    };
    const Row rows[] = {
        {"progress 0", 0.0, false, MotionStatus::Running},
        {"progress 1, completing", 1.0, false, MotionStatus::Completed},
        {"past the end", 2.5, false, MotionStatus::Completed},
        {"zero strength, midway", 0.4, true, MotionStatus::Running},
        {"zero strength, early", 0.05, true, MotionStatus::Running},
    };
    const size_t n = std::size(rows);
    h.Resize(n);
    std::mt19937 rng(5u);
    for (size_t i = 0; i < n; ++i) {
        auto& r = h.motions[i];
        r.Core = MakeCore();
        r.Core.Time = rows[i].time;
        r.StartValue = RandomValue<typename K::Value>(rng, 1.0f, 50.0f);
        r.EndValue = rows[i].zeroStrength ? typename K::Value{} : RandomValue<typename K::Value>(rng, 5.0f, 9.0f);
        r.Options.Frequency = 13;
        r.Options.DampingRatio = 0.3f;
        if constexpr (K::kShake) r.Options.RandomSeed = 77u + static_cast<uint32_t>(i);
    }
    h.PoisonOutput();
    h.Run({.workers = 1});
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(h.motions[i].Core.Status, static_cast<uint8_t>(rows[i].status));
        EXPECT_TRUE(SameBits(h.output[i], h.motions[i].StartValue)) << Show(h.output[i]);
    }
}

TYPED_TEST(PunchShakeTest, SameTimeGivesSameValue) {
    // A time step of zero: every frame evaluates at the same time.
    using K = TypeParam;
    typename K::Harness h(K::kAdapter);
    FillWorkload<K>(h, 500, 11u);
    for (auto& r : h.motions) {
        r.Core.Status = static_cast<uint8_t>(MotionStatus::Running);
        r.Core.KeepAfterCompletion = 1;  // evaluated again once completed
        r.Core.SkipUpdate = 0;
    }
    h.deltaTime[0] = h.deltaTime[1] = h.deltaTime[2] = 0.0;
    h.PoisonOutput();
    h.Run();
    const auto first = h.output;
    h.PoisonOutput();
    h.Run({.workers = 1});
    ASSERT_EQ(std::memcmp(first.data(), h.output.data(), first.size() * sizeof(first[0])), 0);
}

TYPED_TEST(PunchShakeTest, OneWorkerAndAllWorkersAgree) {
    using K = TypeParam;
    typename K::Harness one(K::kAdapter);
    typename K::Harness all(K::kAdapter);
    FillWorkload<K>(one, 20000, 1234u);
    FillWorkload<K>(all, 20000, 1234u);
    this->ExpectSameRuns(one, {.workers = 1, .rangeSize = 20000}, all, {.workers = 0, .rangeSize = 7}, 6);
}

TYPED_TEST(PunchShakeTest, OptimizedAndDebugDeliverablesAgree) {
    using K = TypeParam;
    typename K::Harness core(K::kAdapter, "kovrelcore");
    typename K::Harness dbg(K::kAdapter, "kovrelcore_dbg");
    FillWorkload<K>(core, 8000, 4321u);
    FillWorkload<K>(dbg, 8000, 4321u);
    this->ExpectSameRuns(core, {}, dbg, {}, 8);
}

// --- a hash that folds to 0 ---------------------------------------------------------

constexpr uint32_t kZeroFoldSeed = 0x5EED0BADu;

// The host's hash, except that the seed above folds to 0 at every time.
constexpr auto HashZeroForOneSeed = &testing_support::FoldForSeed<kZeroFoldSeed, 0u>;

template <class K>
class ShakeZeroFoldTest : public PunchShakeTest<K> {};
TYPED_TEST_SUITE(ShakeZeroFoldTest, testing_support::ShakeEntryKinds, testing_support::EntryKindNames);

// A (seed, time) pair whose hash folds to 0 is valid input: that shake draws
// from a generator seeded with the fixed 0x9E3779B9, and the run goes on.
TYPED_TEST(ShakeZeroFoldTest, ZeroFoldDrawsFromTheFixedSeed) {
    using K = TypeParam;
    struct Row {
        const char* name;
        double timeBefore;  // the step is 0.25
        MotionStatus statusAfter;
    };
    const Row rows[] = {
        {"midway", 0.25, MotionStatus::Running},
        {"at the end, where the strength is zero", 0.9, MotionStatus::Completed},
    };
    for (const char* deliverable : {"kovrelcore", "kovrelcore_dbg"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(deliverable) + ", " + row.name);
            typename K::Harness h(K::kAdapter, deliverable);
            h.Resize(4);
            std::mt19937 rng(3u);
            for (size_t i = 0; i < 4; ++i) {
                auto& r = h.motions[i];
                r.Core = MakeCore();
                r.Core.Time = i == 2 ? row.timeBefore : 0.25;
                r.StartValue = RandomValue<typename K::Value>(rng, 1.0f, 2.0f);
                r.EndValue = RandomValue<typename K::Value>(rng, 1.0f, 2.0f);
                r.Options = ShakeOptions{9, 0.5f, i == 2 ? kZeroFoldSeed : 500u + static_cast<uint32_t>(i)};
            }
            h.deltaTime[0] = 0.25;

            h.PoisonOutput();
            {
                testing_support::HashFunctionScope hash(HashZeroForOneSeed);
                h.Run({.workers = 1, .rangeSize = 4});
            }

            for (size_t i : {0u, 1u, 3u}) {
                EXPECT_EQ(h.motions[i].Core.Time, 0.5);
                EXPECT_TRUE(SameBits(h.output[i], Expected<K>(h.motions[i], 0.5f, 0.5))) << i;
            }
            const auto& r = h.motions[2];
            EXPECT_EQ(r.Core.Time, row.timeBefore + 0.25);
            EXPECT_EQ(r.Core.Status, static_cast<uint8_t>(row.statusAfter));
            const float progress = row.statusAfter == MotionStatus::Completed ? 1.0f : 0.5f;
            EXPECT_TRUE(SameBits(h.output[2], ExpectedFromFold<K>(r, progress, 0x9E3779B9u)));
        }
    }
}

}  // namespace
