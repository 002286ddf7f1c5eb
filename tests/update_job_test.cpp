// The update job and the ten plain value adapters, through the update entries
// of kovrelcore (and kovrelcore_dbg) as the reference host runs them.
//
// Most rules are the same for every value type, so most suites are typed over
// the ten plain types: the value rule (checked against a model of each
// adapter; the quaternion against the host's own interpolation), the life of
// a motion across runs, the status/flag table, the time step, and the aborts
// with the state they leave. The integer rounding modes, precision limits and
// the determinism of a randomized scene follow.
//
// Progress values are produced by the clock itself (Linear, Accumulate, a few
// overshooting eases) and the expectation of every eased value comes from the
// standalone easing entry of kovrelease with the same argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "testing/UpdateJobHarness.h"
#include "testing/EntryKinds.h"
#include "testing/SplitMix64.h"
#include "testing/TestCurve.h"
#include "testing/TypedTestLists.h"
#include "testing/CoreEntries.h"

namespace {

using namespace Kovrel;
using testing_support::Bits;
using testing_support::CurveEvaluateFn;
using testing_support::EaseEntry;
using testing_support::ForEachPlainMotionType;
using testing_support::Key;
using testing_support::MakeCore;
using testing_support::SplitMix64;
using testing_support::TestCurve;
using testing_support::ValueFromFloats;

// The statuses are kept as raw bytes because Core.Status is a byte field, and the tests also store
// bytes such as 7, 200 or 255 that have no enumerator.
constexpr uint8_t kPending = static_cast<uint8_t>(MotionStatus::Pending);
constexpr uint8_t kDelayed = static_cast<uint8_t>(MotionStatus::Delayed);
constexpr uint8_t kRunning = static_cast<uint8_t>(MotionStatus::Running);
constexpr uint8_t kCompleted = static_cast<uint8_t>(MotionStatus::Completed);
constexpr uint8_t kStopped = static_cast<uint8_t>(MotionStatus::Stopped);
constexpr uint8_t kReleased = static_cast<uint8_t>(MotionStatus::Released);
constexpr uint8_t kNone = static_cast<uint8_t>(MotionStatus::None);
constexpr int32_t kLinear = static_cast<int32_t>(Ease::Linear);
constexpr int32_t kCurveEase = static_cast<int32_t>(Ease::AnimationCurve);
constexpr uint8_t kAccumulate = static_cast<uint8_t>(LoopType::Accumulate);

// Expected, character for character, when the index lies inside Output's length but outside
// minIndex to maxIndex. An index at or past the length gets the "out of range of ... Length" text
// instead, even if it also lies past maxIndex.
constexpr char kReadWriteBuffersMessage[] =
    "ReadWriteBuffers are restricted to only read & write the element at the job index. You can use double "
    "buffering strategies to avoid race conditions due to reading & writing in parallel to the same elements "
    "from a job.";

float E(float x, int32_t ease = kLinear) { return EaseEntry()(x, ease); }

template <class T>
std::string Hex(const T& value) {
    // Bytes are printed in memory order, so on a little-endian machine 1.0f appears as 0000803f.
    // Two digits and the terminator fit in b.
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    std::string s;
    char b[4];
    for (size_t i = 0; i < sizeof(T); ++i) {
        std::snprintf(b, sizeof(b), "%02x", p[i]);
        s += b;
    }
    return s;
}

template <class T>
bool SameBytes(const T& a, const T& b) {
    // Comparing memory rather than values makes a NaN equal to itself when its payload matches and
    // tells -0 from +0. Padding, if T has any, takes part too, which is why whole records are
    // copied first and single fields are then changed in the copy.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
T Poisoned(uint8_t byte = 0xCD) {
    // ExpectPoison compares outputs with this pattern to show that nothing was written, so the
    // default byte has to stay the one that the harness's PoisonOutput fills with.
    T value;
    std::memset(static_cast<void*>(&value), byte, sizeof(T));
    return value;
}

// Runs f and returns the abort it ended with, if any.
template <class F>
std::optional<refhost::HostAbort> AbortOf(F&& f) {
    // Only a HostAbort becomes a result. Any other exception passes through to the test framework
    // and fails the test, so it cannot be mistaken for the abort a test expects.
    try {
        f();
    } catch (const refhost::HostAbort& abort) {
        return abort;
    }
    return std::nullopt;
}

// One worker, one range, Output not narrowed by the host: indices run in
// order, so the state an abort leaves is exact.
refhost::RunOptions SingleRange(size_t n, bool restrictOutput = false) {
    // With restrictOutput false the minIndex and maxIndex that a test puts into its own job stay
    // in force, which OutputOutsideTheWritableRangeAborts depends on. With n as the range size,
    // one range covers the whole array.
    refhost::RunOptions options;
    options.workers = 1;
    options.rangeSize = static_cast<int32_t>(n);
    options.restrictOutput = restrictOutput;
    return options;
}

// ---------------------------------------------------------------------------
// A model of each plain adapter, written from its rule.
// ---------------------------------------------------------------------------

template <class F>
F RoundModel(F v, uint8_t mode) {
    // Mode 0 and the bytes from 5 up share the default branch. For 2.5 the modes 0 to 4 give 2, 3,
    // 2, 3, 2, and for -2.5 they give -2, -3, -2, -2, -3.
    switch (mode) {
        case 1: return v >= 0 ? std::ceil(v) : std::floor(v);  // away from zero
        case 2: return std::trunc(v);
        case 3: return std::ceil(v);
        case 4: return std::floor(v);
        default: return std::nearbyint(v);  // nearest, ties to even (the default rounding mode)
    }
}

int32_t ToInt32Model(float v) {
    // The test is written as a negated "in range" so that NaN, which fails both comparisons, also
    // takes this exit. The upper bound is exclusive because 2^31 is a float while 2^31 - 1 is not.
    // The check has to precede the cast, since casting an out-of-range float is undefined in C++.
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
int64_t ToInt64Model(double v) {
    // The same shape in doubles, with 2^63 as the exclusive bound. The largest int64_t converts to
    // exactly 2^63, so a motion that ends there gives the minimum value, not the maximum.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

template <class V>
V LerpComponents(const V& s, const V& e, float p) {
    // V is treated as a packed row of floats, and memcpy moves it in and out without breaking
    // aliasing rules. Subtract, multiply and add happen per component in this order; regrouping
    // them, or fusing the multiply and add, can change the last bit, and ExpectOutput compares
    // bytes.
    constexpr size_t n = sizeof(V) / sizeof(float);
    float a[n], b[n], r[n];
    std::memcpy(a, &s, sizeof(V));
    std::memcpy(b, &e, sizeof(V));
    for (size_t i = 0; i < n; ++i) r[i] = a[i] + (b[i] - a[i]) * p;
    V out;
    std::memcpy(&out, r, sizeof(V));
    return out;
}

template <class T>
typename T::Value Model(const typename T::Value& s, const typename T::Value& e, const typename T::Options& options,
                        float p) {
    using V = typename T::Value;
    // Progress arrives as a float for every type and is widened only where the arithmetic is
    // 64-bit. At progress 0.1f a double motion therefore uses the widened 0.1f, not the double
    // 0.1. The final else handles the types made up purely of floats.
    if constexpr (std::is_same_v<V, float>) {
        return s + (e - s) * p;
    } else if constexpr (std::is_same_v<V, double>) {
        return s + (e - s) * static_cast<double>(p);
    } else if constexpr (std::is_same_v<V, int32_t>) {
        // Both ends are narrowed to float before the subtraction, so precision is lost before
        // rounding starts: 16777217 becomes 16777216, and no rounding mode can bring the lost unit
        // back.
        const float S = static_cast<float>(s), En = static_cast<float>(e);
        return ToInt32Model(RoundModel(S + (En - S) * p, options.RoundingMode));
    } else if constexpr (std::is_same_v<V, int64_t>) {
        // Long motions do the same in doubles, where whole numbers are exact up to 2^53. Rounding
        // comes first and the range check second, so a value that rounding pushes to the bound is
        // still caught.
        const double S = static_cast<double>(s), En = static_cast<double>(e);
        return ToInt64Model(RoundModel(S + (En - S) * static_cast<double>(p), options.RoundingMode));
    } else if constexpr (std::is_same_v<V, Quaternion>) {
        return refhost::Host::LerpUnclamped(s, e, p);
    } else {
        return LerpComponents(s, e, p);
    }
}

template <class TOptions>
TOptions OptionsWithRounding(uint8_t mode) {
    TOptions options;
    // Clearing the whole struct gives its bytes a fixed content, which matters because records are
    // later compared and hashed as memory. The mode is then dropped for option types other than
    // IntegerOptions.
    std::memset(&options, 0, sizeof(options));
    if constexpr (std::is_same_v<TOptions, IntegerOptions>) options.RoundingMode = mode;
    return options;
}

template <class V>
V RandomValue(SplitMix64& rng, float magnitude = 10.0f) {
    // Four numbers are drawn whatever number of components V has, so for each type the generator
    // moves on by the same amount per value.
    return ValueFromFloats<V>(rng.Range(-magnitude, magnitude), rng.Range(-magnitude, magnitude),
                              rng.Range(-magnitude, magnitude), rng.Range(-magnitude, magnitude));
}


using PlainTypes = testing_support::PlainEntryKinds;

// The usual course of a test here is Fill, then changes to single Core fields, then PoisonOutput
// and Run, and finally ExpectOutput against ModelAt or ExpectPoison for elements that should not
// have been written. Poisoning has to come after the setup and before the run, or an untouched
// element cannot be told from a written one.
template <class T>
class PlainUpdateJob : public ::testing::Test {
protected:
    using Value = typename T::Value;
    using Options = typename T::Options;
    using Harness = typename T::Harness;

    // The seed is fixed, so a failure repeats with the same values. Value types of equal size draw
    // the same sequence.
    PlainUpdateJob() : rng_(0x5EED0000u + sizeof(Value)) {}

    // n Pending motions over one second (one loop), with random end points.
    void Fill(Harness& h, size_t n) {
        // With one loop of one second, Time and progress are the same number, which is why the
        // tests can write E(0.25f) as the expectation for a time of 0.25. The rounding mode cycles
        // through 0 to 5, where 5 falls into the default rounding, and has no effect on types
        // without integer options.
        h.Resize(n);
        for (size_t i = 0; i < n; ++i) {
            h.motions[i].Core = MakeCore(1.0f, 1);
            h.motions[i].StartValue = RandomValue<Value>(rng_);
            h.motions[i].EndValue = RandomValue<Value>(rng_);
            h.motions[i].Options = OptionsWithRounding<Options>(static_cast<uint8_t>(i % 6));
        }
    }
    Value ModelAt(const typename Harness::Record& r, float p) const {
        // The end points and options are read from the record handed in, so this may be called on
        // h.motions after a run, provided the run leaves those fields alone.
        return Model<T>(r.StartValue, r.EndValue, r.Options, p);
    }
    void ExpectOutput(const Harness& h, size_t i, const Value& expected, const char* what) const {
        EXPECT_TRUE(SameBytes(h.output[i], expected))
            << what << " at index " << i << ": output " << Hex(h.output[i]) << ", expected " << Hex(expected);
    }
    void ExpectPoison(const Harness& h, size_t i) const {
        EXPECT_TRUE(SameBytes(h.output[i], Poisoned<Value>())) << "output " << i << " was written";
    }

    SplitMix64 rng_;
};

TYPED_TEST_SUITE(PlainUpdateJob, PlainTypes, testing_support::EntryLabelNames);

// ---------------------------------------------------------------------------
// The value rule: start + (end - start) x progress, progress unclamped.
// ---------------------------------------------------------------------------

TYPED_TEST(PlainUpdateJob, ValueFollowsTheAdapterRule) {
    struct Case {
        int32_t ease;
        uint8_t loopType;
        int32_t loops;
        double time;
        float x;       // loop progress before easing
        int32_t adds;  // Accumulate: completed loops
    };
    // The row's time is the time that gets evaluated, since this test sets no step. For example,
    // Accumulate at 2.75 has two finished one-second loops and 0.75 of the third, hence x 0.75 and
    // adds 2. The row with one loop at time 1.0 checks that the end gives progress 1 rather than
    // wrapping to 0.
    const Case cases[] = {
        {kLinear, 0, 3, 0.0, 0.0f, 0},      {kLinear, 0, 3, 0.25, 0.25f, 0},
        {kLinear, 0, 3, 0.5, 0.5f, 0},      {kLinear, 0, 3, 0.9, 0.9f, 0},
        {kLinear, 0, 1, 1.0, 1.0f, 0},      {kLinear, kAccumulate, 3, 1.5, 0.5f, 1},
        {kLinear, kAccumulate, 3, 2.75, 0.75f, 2},
        {static_cast<int32_t>(Ease::InBack), 0, 1, 0.3, 0.3f, 0},
        {static_cast<int32_t>(Ease::OutBack), 0, 1, 0.7, 0.7f, 0},
        {static_cast<int32_t>(Ease::InOutElastic), 0, 1, 0.2, 0.2f, 0},
        {static_cast<int32_t>(Ease::OutBounce), 0, 1, 0.6, 0.6f, 0},
    };
    // There are 11 cases and Fill cycles 6 rounding modes. As 11 and 6 share no factor, each
    // pairing appears within 66 records, and the 440 records repeat them with other random end
    // points.
    const size_t n = 40 * std::size(cases);
    typename TypeParam::Harness h(TypeParam::kAdapter);
    this->Fill(h, n);
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i % std::size(cases)];
        auto& core = h.motions[i].Core;
        core.Loops = c.loops;
        core.LoopType = c.loopType;
        core.Ease = c.ease;
        core.Time = c.time;
        // Equal end points give a zero difference, so overshooting eases must not move the value.
        // 17 and 11 share no factor, so within 187 records each case has met this once.
        if (i % 17 == 0) h.motions[i].EndValue = h.motions[i].StartValue;
    }
    h.PoisonOutput();
    h.Run();
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i % std::size(cases)];
        // The sum is formed in floats, as eased loop progress plus one per finished loop: 0.75
        // with two finished loops gives 2.75. The easing is applied to the fraction of the current
        // loop, not to the total.
        const float p = c.loopType == kAccumulate ? E(c.x, c.ease) + 1.0f * static_cast<float>(c.adds) : E(c.x, c.ease);
        this->ExpectOutput(h, i, this->ModelAt(h.motions[i], p), "value");
    }
}

// ---------------------------------------------------------------------------
// Life of a motion across runs: it completes in run k with its final value,
// run k + 1 reports its index and marks it Released without writing Output,
// later runs never touch it.
// ---------------------------------------------------------------------------

TYPED_TEST(PlainUpdateJob, CompletesThenIsReleasedInTheNextRun) {
    typename TypeParam::Harness h(TypeParam::kAdapter);
    this->Fill(h, 3);
    h.motions[1].Core.Duration = 1.5f;  // completes one run later than motion 0
    h.motions[2].Core.Loops = -1;       // never completes
    // With steps of 0.5, motion 0 stands at 0.5 after run 1 and reaches its end of 1.0 in run 2,
    // while motion 1 passes 0.5 and 1.0 and reaches 1.5 in run 3. These steps are exact in binary,
    // so the ends are hit exactly.
    h.deltaTime[0] = 0.5;

    // Run 1: everything runs.
    h.PoisonOutput();
    h.Run();
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(h.motions[i].Core.Status, kRunning);
    this->ExpectOutput(h, 0, this->ModelAt(h.motions[0], E(0.5f)), "run 1");

    // Run 2: motion 0 completes and holds its final value.
    h.Run();
    EXPECT_EQ(h.motions[0].Core.Status, kCompleted);
    EXPECT_EQ(h.motions[1].Core.Status, kRunning);
    this->ExpectOutput(h, 0, this->ModelAt(h.motions[0], E(1.0f)), "final value");
    // The list has not been cleared since the start, so this covers both runs: completing a motion
    // does not report it, only the releasing run does.
    EXPECT_TRUE(h.Completed().empty());

    // Run 3: motion 0 is released and its output is not written; motion 1 completes.
    const auto record0 = h.motions[0];
    h.ClearCompleted();
    h.PoisonOutput();
    h.Run();
    EXPECT_EQ(h.Completed(), std::vector<int32_t>({0}));
    EXPECT_EQ(h.motions[0].Core.Status, kReleased);
    auto expected0 = record0;
    expected0.Core.Status = kReleased;
    EXPECT_TRUE(SameBytes(h.motions[0], expected0)) << "the releasing run changed more than the status";
    this->ExpectPoison(h, 0);
    EXPECT_EQ(h.motions[1].Core.Status, kCompleted);
    this->ExpectOutput(h, 1, this->ModelAt(h.motions[1], E(1.0f)), "final value of motion 1");

    // Run 4: motion 1 is released; motion 0 is left alone.
    h.ClearCompleted();
    // Poisoning again before this run exposes a repeated write of the same final value, which a
    // comparison with the earlier output would miss.
    h.PoisonOutput();
    h.Run();
    EXPECT_EQ(h.Completed(), std::vector<int32_t>({1}));
    EXPECT_TRUE(SameBytes(h.motions[0], expected0));
    this->ExpectPoison(h, 0);
    this->ExpectPoison(h, 1);

    // Run 5: nothing more to report; the endless motion keeps running.
    const auto record1 = h.motions[1];
    h.ClearCompleted();
    h.Run();
    EXPECT_TRUE(h.Completed().empty());
    EXPECT_TRUE(SameBytes(h.motions[0], expected0));
    EXPECT_TRUE(SameBytes(h.motions[1], record1));
    EXPECT_EQ(h.motions[2].Core.Status, kRunning);
    EXPECT_FALSE(SameBytes(h.output[2], Poisoned<typename TestFixture::Value>()));
}

// ---------------------------------------------------------------------------
// What the job does with each status and flag combination.
// ---------------------------------------------------------------------------

enum class Action { Evaluate, Release, Nothing };

// The flags are full bytes because their values beyond 0 and 1 matter: keepAfterCompletion counts
// when non-zero, skipUpdate by its lowest bit, so 0xFE does not freeze a motion and 0xFF does.
// Rows become records in table order, so the position of a Release row is the index the completed
// list must hold.
struct StatusRow {
    uint8_t status;
    uint8_t keepAfterCompletion;
    uint8_t skipUpdate;
    Action action;
};

const StatusRow kStatusRows[] = {
    // Active motions are evaluated, with or without KeepAfterCompletion.
    {kPending, 0, 0, Action::Evaluate},
    {kDelayed, 0, 0, Action::Evaluate},
    {kRunning, 0, 0, Action::Evaluate},
    {kPending, 1, 0, Action::Evaluate},
    {kDelayed, 1, 0, Action::Evaluate},
    {kRunning, 1, 0, Action::Evaluate},
    // SkipUpdate counts by bit 0 only: it freezes an active motion.
    {kPending, 0, 1, Action::Nothing},
    {kRunning, 0, 1, Action::Nothing},
    {kRunning, 0, 3, Action::Nothing},
    {kRunning, 0, 0xFF, Action::Nothing},
    {kRunning, 0, 2, Action::Evaluate},
    {kDelayed, 1, 0xFE, Action::Evaluate},
    // Completed: released, unless KeepAfterCompletion (any non-zero byte) keeps it evaluated.
    {kCompleted, 0, 0, Action::Release},
    {kCompleted, 0, 1, Action::Release},  // SkipUpdate does not prevent the release
    {kCompleted, 1, 0, Action::Evaluate},
    {kCompleted, 2, 0, Action::Evaluate},
    {kCompleted, 0x80, 2, Action::Evaluate},
    {kCompleted, 1, 1, Action::Nothing},
    // Stopped is released whatever the flags, and never evaluated.
    {kStopped, 0, 0, Action::Release},
    {kStopped, 1, 0, Action::Release},
    {kStopped, 1, 1, Action::Release},
    {kStopped, 0, 1, Action::Release},
    // None, Released and unknown values: nothing at all.
    {kNone, 0, 0, Action::Nothing},
    {kNone, 1, 0, Action::Nothing},
    {kReleased, 0, 0, Action::Nothing},
    {kReleased, 1, 0, Action::Nothing},
    {7, 0, 0, Action::Nothing},
    {7, 1, 0, Action::Nothing},
    {8, 0, 0, Action::Nothing},
    {200, 1, 0, Action::Nothing},
    {255, 0, 0, Action::Nothing},
    {255, 1, 1, Action::Nothing},
};

TYPED_TEST(PlainUpdateJob, StatusAndFlagsDecideWhatHappens) {
    const size_t n = std::size(kStatusRows);
    typename TypeParam::Harness h(TypeParam::kAdapter);
    this->Fill(h, n);
    for (size_t i = 0; i < n; ++i) {
        auto& core = h.motions[i].Core;
        core.Status = kStatusRows[i].status;
        core.KeepAfterCompletion = kStatusRows[i].keepAfterCompletion;
        core.SkipUpdate = kStatusRows[i].skipUpdate;
        // 0x77 is not one of the statuses in the table. An evaluated record must replace it with
        // the row's status, while a released or ignored record must still hold it, which the
        // comparison with the earlier copy checks.
        core.PreviousStatus = 0x77;
        core.Time = 0.25;
    }
    // 0.25 + 0.5 = 0.75 is exact and still short of the one-second end, so every evaluated row
    // ends Running. That includes a Completed motion with KeepAfterCompletion set, whose status is
    // computed afresh from its time.
    h.deltaTime[0] = 0.5;
    const auto before = h.motions;
    h.PoisonOutput();
    h.Run();

    std::vector<int32_t> released;
    for (size_t i = 0; i < n; ++i) {
        const StatusRow& row = kStatusRows[i];
        SCOPED_TRACE("status " + std::to_string(row.status) + ", keep " + std::to_string(row.keepAfterCompletion) +
                     ", skip " + std::to_string(row.skipUpdate));
        const auto& r = h.motions[i];
        switch (row.action) {
            case Action::Evaluate:
                EXPECT_EQ(Bits(r.Core.Time), Bits(0.75));
                EXPECT_EQ(r.Core.PreviousStatus, row.status);
                EXPECT_EQ(r.Core.Status, kRunning);
                this->ExpectOutput(h, i, this->ModelAt(r, E(0.75f)), "evaluated");
                break;
            case Action::Release: {
                auto expected = before[i];
                expected.Core.Status = kReleased;
                EXPECT_TRUE(SameBytes(r, expected)) << "a release changes only the status";
                this->ExpectPoison(h, i);
                released.push_back(static_cast<int32_t>(i));
                break;
            }
            case Action::Nothing:
                EXPECT_TRUE(SameBytes(r, before[i])) << "record changed";
                this->ExpectPoison(h, i);
                break;
        }
    }
    // The expected indices were gathered in ascending order, and the two must match completely: a
    // missing, extra or doubled report fails here.
    EXPECT_EQ(h.Completed(), released);
}

// ---------------------------------------------------------------------------
// The time step: Time + dt[TimeKind] x Speed in 64 bits (Speed widened, the
// product first); TimeKind 3 and above, or Speed 0, step by nothing, and the
// motion is still evaluated at its current time.
// ---------------------------------------------------------------------------

TYPED_TEST(PlainUpdateJob, TimeStepByTimeKindAndSpeed) {
    struct Row {
        uint8_t timeKind;
        float speed;
        double newTime;
    };
    // The three steps differ, so reading the entry of another TimeKind gives a different time. For
    // TimeKind 1 at speed 2 the new time is 1.3 + 0.2 x 2 = 1.7.
    const double dt[3] = {0.1, 0.2, 0.4};
    const double t0 = 1.3;
    const Row rows[] = {
        {0, 1.0f, t0 + dt[0] * 1.0},
        {1, 2.0f, t0 + dt[1] * 2.0},
        {2, -0.5f, t0 + dt[2] * -0.5},
        {0, 0.1f, t0 + dt[0] * static_cast<double>(0.1f)},  // Speed widened, not the step narrowed
        {2, 3.3f, t0 + dt[2] * static_cast<double>(3.3f)},
        {1, 0.0f, t0},
        {0, -0.0f, t0},
        {3, 1.0f, t0},
        {4, 2.0f, t0},
        {255, 1.0f, t0},
        {0, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()},
    };
    const size_t n = std::size(rows);
    typename TypeParam::Harness h(TypeParam::kAdapter);
    this->Fill(h, n);
    for (size_t i = 0; i < n; ++i) {
        auto& core = h.motions[i].Core;
        // Ten seconds keep each finite new time inside the first loop (the largest is about 2.62),
        // so CompletedLoops must come out as 0 and Status as Running in every row.
        core.Duration = 10.0f;
        core.Status = kRunning;
        core.PreviousStatus = 0x77;
        // A loop count this motion cannot have reached. It has to move to PreviousCompletedLoops
        // while CompletedLoops is computed anew from the time, even for the rows whose time does
        // not advance.
        core.CompletedLoops = 0x4242;
        core.Time = t0;
        core.TimeKind = rows[i].timeKind;
        core.Speed = rows[i].speed;
    }
    for (int k = 0; k < 3; ++k) h.deltaTime[k] = dt[k];
    h.PoisonOutput();
    h.Run();
    for (size_t i = 0; i < n; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("TimeKind " + std::to_string(row.timeKind) + ", Speed " + std::to_string(row.speed));
        const auto& core = h.motions[i].Core;
        // A NaN speed is not equal to 0, so the step is taken and the time turns into NaN. The
        // bits of that NaN are left open, so only its being a NaN is checked.
        if (std::isnan(row.newTime)) {
            EXPECT_TRUE(std::isnan(core.Time));
        } else {
            EXPECT_EQ(Bits(core.Time), Bits(row.newTime)) << core.Time << " vs " << row.newTime;
        }
        // Evaluated even without a step: the previous fields are refreshed and Output written.
        EXPECT_EQ(core.PreviousStatus, kRunning);
        EXPECT_EQ(core.PreviousCompletedLoops, 0x4242);
        EXPECT_EQ(core.CompletedLoops, 0);
        EXPECT_EQ(core.Status, kRunning);
        const double q = row.newTime / 10.0;
        // This clamps to 0 to 1 and narrows to float once, at the end: 1.7 / 10 gives 0.17. NaN
        // fails both q > 0.0 and q <= 0.0 and so lands on 1.0, meaning that a motion with a NaN
        // time shows its end value while its status remains Running.
        const float x = static_cast<float>(q > 0.0 ? (q < 1.0 ? q : 1.0) : (q <= 0.0 ? 0.0 : 1.0));
        this->ExpectOutput(h, i, this->ModelAt(h.motions[i], E(x)), "value");
    }
}

// ---------------------------------------------------------------------------
// Aborts and the state they leave.
// ---------------------------------------------------------------------------

// An Output whose writable range misses index k: record k's clock has been
// advanced, its element is not written, records before it keep their changes,
// records after it are untouched.
TYPED_TEST(PlainUpdateJob, OutputOutsideTheWritableRangeAborts) {
    struct Row {
        const char* name;
        int32_t length;
        int32_t minIndex;
        int32_t maxIndex;
        int32_t failing;
        std::string message;
    };
    // failing is the first index the output does not accept. Length decides the message first:
    // index 4 of a 4-element array gets the length text both with maxIndex 3 and with maxIndex 5,
    // while index 4 of a 6-element array with maxIndex 3 gets the buffer text.
    const Row rows[] = {
        {"MaxIndexBelowLength", 6, 0, 3, 4, kReadWriteBuffersMessage},
        {"MinIndexAboveZero", 6, 2, 5, 0, kReadWriteBuffersMessage},
        {"ShortArray", 4, 0, 3, 4, "Index 4 is out of range of '4' Length."},
        {"RangeBeyondLength", 4, 0, 5, 4, "Index 4 is out of range of '4' Length."},
        {"EmptyArray", 0, 0, 5, 0, "Index 0 is out of range of '0' Length."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Harness h(TypeParam::kAdapter);
        this->Fill(h, 6);
        h.deltaTime[0] = 0.25;
        const auto before = h.motions;
        h.PoisonOutput();
        // The limits are changed in the job, while the harness keeps its full arrays. Elements
        // past the shortened length therefore still exist and can be checked for poison.
        auto job = h.MakeJob();
        job.Output.length = row.length;
        job.Output.minIndex = row.minIndex;
        job.Output.maxIndex = row.maxIndex;
        const auto abort = AbortOf([&] { h.RunWith(job, SingleRange(6)); });
        ASSERT_TRUE(abort.has_value());
        EXPECT_EQ(abort->typeName(), "System.IndexOutOfRangeException");
        EXPECT_EQ(abort->message(), row.message);
        for (int32_t i = 0; i < 6; ++i) {
            const auto& core = h.motions[i].Core;
            // The failing record belongs with the advanced ones, because its clock is written
            // before its output element is checked. Its output stays poisoned all the same, hence
            // the strict comparison further down.
            if (i <= row.failing) {
                EXPECT_EQ(Bits(core.Time), Bits(0.25)) << "record " << i << " not advanced";
                EXPECT_EQ(core.Status, kRunning);
                EXPECT_EQ(core.PreviousStatus, kPending);
            } else {
                EXPECT_TRUE(SameBytes(h.motions[i], before[i])) << "record " << i << " touched after the abort";
            }
            if (i < row.failing) {
                this->ExpectOutput(h, i, this->ModelAt(h.motions[i], E(0.25f)), "before the abort");
            } else {
                this->ExpectPoison(h, i);
            }
        }
    }
}

// A denied write check on Output aborts in the host after the clock was
// advanced; a host that allows the access after all gets the normal result.
TYPED_TEST(PlainUpdateJob, DeniedOutputWriteCheck) {
    auto& host = refhost::Host::Instance();
    typename TypeParam::Harness h(TypeParam::kAdapter);
    this->Fill(h, 4);
    h.deltaTime[0] = 0.25;
    host.InvalidateHandle(h.outputSafety);
    const auto before = h.motions;
    h.PoisonOutput();
    // Record 0 is the first to reach the check, so its time alone has moved to 0.25 and the other
    // three records must be byte for byte as before.
    ASSERT_TRUE(AbortOf([&] { h.Run(SingleRange(4, true)); }).has_value());
    EXPECT_EQ(Bits(h.motions[0].Core.Time), Bits(0.25));
    this->ExpectPoison(h, 0);
    for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(SameBytes(h.motions[i], before[i]));

    // Record 0 was already advanced by the aborted run. Without restoring the records it would
    // reach 0.5 in the second run and miss the expectation for 0.25.
    h.motions = before;
    // The host is shared by the whole process, so the permission has to be withdrawn even if Run
    // ends with an exception. The destructor does that; otherwise later tests that expect an abort
    // would not see one.
    struct AllowDenied {
        AllowDenied() { refhost::Host::Instance().AllowDeniedChecks(true); }
        ~AllowDenied() { refhost::Host::Instance().AllowDeniedChecks(false); }
    };
    // The counter keeps running across tests, so the difference is what counts. Each of the four
    // records must have asked the host at least once, which shows the results came through the
    // host's permission rather than around the check.
    const int64_t checks = host.WriteChecksCalled();
    {
        const AllowDenied allow;
        h.Run();
    }
    EXPECT_GE(host.WriteChecksCalled() - checks, 4);
    for (size_t i = 0; i < 4; ++i) this->ExpectOutput(h, i, this->ModelAt(h.motions[i], E(0.25f)), "allowed");
}

// A full completed-index list: the length has been incremented, the index is
// not stored and the status stays Completed; earlier releases stand.
TYPED_TEST(PlainUpdateJob, FullCompletedListAborts) {
    struct Row {
        int32_t capacity;
        int32_t length;  // at the start of the run
        const char* message;
        int32_t released;  // records released before the abort
    };
    // In the third row the list starts with 4 of 5 slots used: record 0 is stored in slot 4 and
    // raises the length to 5, then record 1 raises it to 6 and aborts. In the last row -3 becomes
    // -2, which is below the capacity but is still refused.
    const Row rows[] = {
        {3, 0, "Length 4 exceeds Capacity 3", 3},
        {0, 0, "Length 1 exceeds Capacity 0", 0},
        {5, 4, "Length 6 exceeds Capacity 5", 1},
        {5, 5, "Length 6 exceeds Capacity 5", 0},
        // A length the host left negative is a broken list: nothing is
        // stored in front of the list's first element.
        {5, -3, "Length -2 exceeds Capacity 5", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("capacity " + std::to_string(row.capacity) + ", length " + std::to_string(row.length));
        typename TypeParam::Harness h(TypeParam::kAdapter);
        this->Fill(h, 6);
        for (auto& r : h.motions) r.Core.Status = kCompleted;
        // The list begins in the middle of this buffer, with eight guard slots in front and
        // further ones behind the capacity. A store at a negative slot or past the end therefore
        // shows up as a value other than -1 instead of damaging foreign memory.
        std::vector<int32_t> storage(16, -1);
        h.listHeader = NativeListHeader{storage.data() + 8, row.length, row.capacity};
        h.PoisonOutput();
        const auto abort = AbortOf([&] { h.Run(SingleRange(6)); });
        ASSERT_TRUE(abort.has_value());
        EXPECT_EQ(abort->typeName(), "System.InvalidOperationException");
        EXPECT_EQ(abort->message(), row.message);
        // One increment per released record plus the one made by the failing record, which is not
        // taken back: 4 + 1 + 1 = 6 in the third row.
        EXPECT_EQ(h.listHeader.length, row.length + row.released + 1);
        for (int32_t i = 0; i < 6; ++i) {
            // The record that found the list full remains Completed, so the index has to be stored
            // before the status changes. In the other order a motion could be marked Released
            // without having been reported.
            EXPECT_EQ(h.motions[i].Core.Status, i < row.released ? kReleased : kCompleted) << "record " << i;
            this->ExpectPoison(h, i);
        }
        for (int32_t s = 0; s < 16; ++s) {
            const int32_t slot = s - 8;
            // Records release in index order here, so the slot that follows the starting length
            // holds index 0, the next one index 1, and so on. The last condition excludes the
            // guard slots when the starting length is negative.
            const bool stored = slot >= row.length && slot < row.length + row.released && slot >= 0;
            EXPECT_EQ(storage[s], stored ? slot - row.length : -1) << "list slot " << slot;
        }
    }
}

// Many workers against a small list: whatever the interleaving, nothing is
// stored beyond the capacity and every stored index is a released record.
TYPED_TEST(PlainUpdateJob, FullCompletedListManyWorkers) {
    typename TypeParam::Harness h(TypeParam::kAdapter);
    const size_t n = 4096;
    this->Fill(h, n);
    for (auto& r : h.motions) r.Core.Status = kStopped;
    // Only the stated capacity is lowered; the storage behind it still has a place for each of the
    // 4096 records. An index stored past slot 100 thus lands in memory the test can read and is
    // found by the loop below.
    h.listHeader.capacity = 100;
    refhost::RunOptions options;
    options.rangeSize = 7;
    const auto abort = AbortOf([&] { h.Run(options); });
    ASSERT_TRUE(abort.has_value());
    EXPECT_EQ(abort->typeName(), "System.InvalidOperationException");
    for (size_t s = 100; s < n; ++s) ASSERT_EQ(h.completedStorage[s], -1) << "stored beyond the capacity";
    // Sorting removes the effect of the interleaving. Equality with the released records then says
    // several things at once: all 100 slots were filled, none twice with the same index, exactly
    // 100 records are Released, and no record was released without being stored.
    std::vector<int32_t> stored(h.completedStorage.begin(), h.completedStorage.begin() + 100);
    std::sort(stored.begin(), stored.end());
    std::vector<int32_t> releasedIndices;
    for (size_t i = 0; i < n; ++i) {
        if (h.motions[i].Core.Status == kReleased) releasedIndices.push_back(static_cast<int32_t>(i));
    }
    EXPECT_EQ(stored, releasedIndices);
}

// A curve whose key list fails its safety check: the clock has written
// PreviousStatus, PreviousCompletedLoops, Time and CompletedLoops, not Status.
TYPED_TEST(PlainUpdateJob, DeniedCurveKeyListAborts) {
    TestCurve curve({Key(0.0f, 0.0f), Key(0.5f, 0.8f), Key(1.0f, 1.0f)});
    refhost::Host::Instance().InvalidateHandle(curve.safety());
    for (uint8_t loopType : {uint8_t{0}, kAccumulate}) {
        SCOPED_TRACE("loop type " + std::to_string(loopType));
        typename TypeParam::Harness h(TypeParam::kAdapter);
        this->Fill(h, 3);
        // This reference stays valid through the run because h.motions is not resized, so the
        // checks after the abort read the current record. The same holds for the values planted in
        // it.
        auto& core = h.motions[1].Core;
        core.Ease = kCurveEase;
        core.AnimationCurve = curve.Curve();
        core.LoopType = loopType;
        core.Loops = 5;
        // The step takes 2.25 to 2.5, which is two finished loops out of five and half of the
        // third. The planted count 9 must therefore move to PreviousCompletedLoops and be replaced
        // by 2, although the evaluation aborts afterwards.
        core.Time = 2.25;
        core.CompletedLoops = 9;
        core.PreviousCompletedLoops = 0x7777;
        core.PreviousStatus = 0x77;
        h.deltaTime[0] = 0.25;
        const auto before = h.motions;
        h.PoisonOutput();
        const auto abort = AbortOf([&] { h.Run(SingleRange(3)); });
        ASSERT_TRUE(abort.has_value());
        EXPECT_EQ(Bits(h.motions[0].Core.Time), Bits(0.25));
        this->ExpectOutput(h, 0, this->ModelAt(h.motions[0], E(0.25f)), "before the abort");
        EXPECT_EQ(core.PreviousStatus, kPending);
        EXPECT_EQ(core.PreviousCompletedLoops, 9);
        EXPECT_EQ(Bits(core.Time), Bits(2.5));
        EXPECT_EQ(core.CompletedLoops, 2);
        EXPECT_EQ(core.Status, kPending) << "Status is written after the easing";
        this->ExpectPoison(h, 1);
        EXPECT_TRUE(SameBytes(h.motions[2], before[2]));
        this->ExpectPoison(h, 2);
    }
}

// ---------------------------------------------------------------------------
// Integer motions: rounding modes and precision.
// ---------------------------------------------------------------------------

template <class T>
class IntegerUpdateJob : public ::testing::Test {};
using IntegerTypes = ::testing::Types<testing_support::entry_kinds::IntMotionAdapter,
                                     testing_support::entry_kinds::LongMotionAdapter>;
TYPED_TEST_SUITE(IntegerUpdateJob, IntegerTypes, testing_support::EntryLabelNames);

// Rows of {start, end, time (= progress: Linear, one loop of one second),
// rounding mode, expected}: one record per row, all run at once through the
// integer entry of TMotion.
template <class TMotion, class TRow, size_t N>
void ExpectIntegerRows(const TRow (&rows)[N]) {
    // Both integer types share this path: each row's numbers are assigned to the value type of
    // TMotion, and outputs and expectations are widened to 64 bits before they are compared.
    typename TMotion::Harness h(TMotion::kAdapter);
    h.Resize(N);
    for (size_t i = 0; i < N; ++i) {
        auto& r = h.motions[i];
        r.Core = MakeCore(1.0f, 1);
        r.Core.Time = rows[i].time;
        r.StartValue = rows[i].start;
        r.EndValue = rows[i].end;
        r.Options.RoundingMode = rows[i].mode;
    }
    h.PoisonOutput();
    h.Run();
    for (size_t i = 0; i < N; ++i) {
        const TRow& row = rows[i];
        EXPECT_EQ(static_cast<int64_t>(h.output[i]), static_cast<int64_t>(row.expected))
            << row.start << " to " << row.end << " at " << row.time << ", mode " << int(row.mode);
    }
}

TYPED_TEST(IntegerUpdateJob, RoundingModes) {
    struct Row {
        int32_t start;
        int32_t end;
        double time;  // = progress (Linear, one loop of one second)
        uint8_t mode;
        int64_t expected;
    };
    // The last group also separates ties from plain rounding up. 10 to 5 at 0.5 is 7.5, whose even
    // neighbour is 8, while 11 to 6 is 8.5, whose even neighbour is also 8; modes 4 and 3 then
    // give 7 and 9.
    const Row rows[] = {
        // 2.5
        {0, 5, 0.5, 0, 2}, {0, 5, 0.5, 1, 3}, {0, 5, 0.5, 2, 2}, {0, 5, 0.5, 3, 3}, {0, 5, 0.5, 4, 2},
        {0, 5, 0.5, 9, 2}, {0, 5, 0.5, 5, 2}, {0, 5, 0.5, 255, 2},
        // 3.5: ties go to the even neighbour
        {0, 7, 0.5, 0, 4}, {0, 7, 0.5, 200, 4},
        // -2.5
        {0, -5, 0.5, 0, -2}, {0, -5, 0.5, 1, -3}, {0, -5, 0.5, 2, -2}, {0, -5, 0.5, 3, -2}, {0, -5, 0.5, 4, -3},
        // 2.25 and -2.25
        {0, 9, 0.25, 0, 2}, {0, 9, 0.25, 1, 3}, {0, 9, 0.25, 2, 2}, {0, 9, 0.25, 3, 3}, {0, 9, 0.25, 4, 2},
        {0, -9, 0.25, 0, -2}, {0, -9, 0.25, 1, -3}, {0, -9, 0.25, 2, -2}, {0, -9, 0.25, 3, -2},
        {0, -9, 0.25, 4, -3},
        // -2.7 (0.1 is not exact: -2.7000000...)
        {0, -27, 0.1, 2, -2}, {0, -27, 0.1, 4, -3}, {0, -27, 0.1, 0, -3}, {0, -27, 0.1, 1, -3},
        // 0 and exact values in every mode
        {-4, 4, 0.5, 1, 0}, {-4, 4, 0.5, 4, 0}, {3, 11, 0.0, 3, 3}, {3, 11, 0.0, 4, 3}, {3, 11, 1.0, 1, 11},
        // from a larger start, downwards
        {10, 5, 0.5, 0, 8}, {10, 5, 0.5, 1, 8}, {10, 5, 0.5, 4, 7}, {11, 6, 0.5, 0, 8}, {11, 6, 0.5, 3, 9},
    };
    ExpectIntegerRows<TypeParam>(rows);
}

TEST(IntegerPrecision, IntInterpolatesInFloats) {
    struct Row {
        int32_t start;
        int32_t end;
        double time;
        uint8_t mode;
        int32_t expected;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // The largest int32_t becomes 2^31 as a float, so a motion that starts there is out of range
    // even when both ends are equal. From the minimum to the maximum at 0.5 the result is -2^31 +
    // 2^32 x 0.5 = 0, since the difference fits in a float where it would overflow an int32_t.
    const Row rows[] = {
        {16777217, 16777217, 0.0, 0, 16777216}, {16777217, 16777217, 0.5, 0, 16777216},
        {16777217, 16777217, 1.0, 0, 16777216}, {16777217, 16777217, 0.5, 3, 16777216},
        {0, kMax, 1.0, 0, kMin},  // 2147483648 in 32-bit floats: out of range
        {0, kMax, 1.0, 4, kMin},  {kMin, kMax, 0.0, 0, kMin}, {kMin, kMax, 0.5, 0, 0},
        {0, kMax, 0.5, 0, 1073741824}, {kMax, kMax, 0.25, 2, kMin},
        // every step rounds to 32 bits: (16777216 - 1) x 0.5 + 1 = 8388608.5 -> 8388608
        {1, 16777217, 0.5, 2, 8388608},
    };
    ExpectIntegerRows<testing_support::entry_kinds::IntMotionAdapter>(rows);
}

TEST(IntegerPrecision, LongInterpolatesInDoubles) {
    struct Row {
        int64_t start;
        int64_t end;
        double time;
        uint8_t mode;
        int64_t expected;
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t k2p53 = int64_t{1} << 53;
    // Above 2^53 doubles are two apart, so 2^53 + 1 and 2^53 + 3 both lie halfway between
    // neighbours and go to the even one: down to 2^53 and up to 2^53 + 4. The row with 16777217
    // would lose a unit if any step were done in 32-bit floats.
    const Row rows[] = {
        {k2p53 + 1, k2p53 + 1, 0.0, 0, k2p53}, {k2p53 + 1, k2p53 + 1, 0.5, 0, k2p53},
        {k2p53 + 1, k2p53 + 1, 1.0, 3, k2p53}, {k2p53 + 3, k2p53 + 3, 0.5, 0, k2p53 + 4},
        {16777217, 16777217, 0.5, 0, 16777217},  // exact in doubles
        {0, kMax, 1.0, 0, kMin},                  // 2^63: out of range
        {kMin, kMax, 0.0, 0, kMin}, {kMin, kMax, 0.5, 0, 0}, {0, 5, 0.5, 0, 2}, {0, -5, 0.5, 1, -3},
        // every step rounds to 64 bits: (2^53 - 1) x 0.5 + 1 = 2^52 + 0.5 -> 2^52
        {1, k2p53 + 1, 0.5, 2, k2p53 / 2},
    };
    ExpectIntegerRows<testing_support::entry_kinds::LongMotionAdapter>(rows);
}

// No adapter clamps: a float from 1 to 3 at progress 1.5 is 4.
TEST(FloatAdapter, OvershootIsNotClamped) {
    testing_support::entry_kinds::FloatMotionAdapter::Harness h(testing_support::entry_kinds::FloatMotionAdapter::kAdapter);
    h.Resize(1);
    auto& r = h.motions[0];
    r.Core = MakeCore(1.0f, 3);
    r.Core.LoopType = kAccumulate;
    r.Core.Time = 1.5;  // progress E(0.5) + 1
    r.StartValue = 1.0f;
    r.EndValue = 3.0f;
    h.Run();
    const float p = E(0.5f) + 1.0f;
    EXPECT_EQ(Bits(h.output[0]), Bits(1.0f + (3.0f - 1.0f) * p));
    EXPECT_EQ(h.output[0], 4.0f);
}

// ---------------------------------------------------------------------------
// Work distribution: each index goes to one worker once per run.
// ---------------------------------------------------------------------------

TEST(UpdateJobRanges, EveryIndexOnceWhateverTheRanges) {
    // This count divides evenly by neither 3 nor 5000, so those range sizes leave a shorter last
    // range of 2 and 7 records, and the end of the array is covered as well.
    const size_t n = 10007;
    struct Config {
        int workers;
        int32_t rangeSize;
    };
    const int all = refhost::Host::Instance().WorkerCount();
    for (const Config& config : {Config{1, static_cast<int32_t>(n)}, Config{1, 0}, Config{2, 1}, Config{all, 0},
                                 Config{all, 3}, Config{all, 5000}}) {
        SCOPED_TRACE("workers " + std::to_string(config.workers) + ", range " + std::to_string(config.rangeSize));
        testing_support::entry_kinds::FloatMotionAdapter::Harness h(testing_support::entry_kinds::FloatMotionAdapter::kAdapter);
        h.Resize(n);
        for (size_t i = 0; i < n; ++i) {
            h.motions[i].Core = MakeCore(1.0f, 1);
            // Stopped records make the visits visible: an index handled twice would risk a second
            // report, and one left out would be missing from the list. The Pending records between
            // them must turn Running, which shows that they were reached too.
            h.motions[i].Core.Status = i % 3 == 0 ? kStopped : kPending;
        }
        refhost::RunOptions options;
        options.workers = config.workers;
        options.rangeSize = config.rangeSize;
        h.PoisonOutput();
        h.Run(options);
        std::vector<int32_t> expected;
        for (size_t i = 0; i < n; i += 3) expected.push_back(static_cast<int32_t>(i));
        const auto inOrder = h.CompletedInOrder();
        EXPECT_EQ(h.Completed(), expected);  // each once
        if (config.workers == 1) {
            EXPECT_EQ(inOrder, expected) << "one worker, ascending ranges";
        }
        for (size_t i = 0; i < n; ++i) {
            if (i % 3 != 0) {
                ASSERT_EQ(h.motions[i].Core.Status, kRunning) << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Determinism: a randomized scene of all ten plain types gives the same
// bytes whatever the workers and ranges, in both core deliverables.
// ---------------------------------------------------------------------------

constexpr int kSceneFrames = 40;
// Over the 40 frames the three clocks cover about 1.33, 0.67 and 4 seconds. Against durations of
// up to 2 seconds this leaves some motions running and lets others complete and be released.
constexpr double kSceneDeltaTimes[3] = {1.0 / 30.0, 1.0 / 60.0, 0.1};

struct SceneCurves {
    std::vector<TestCurve> curves;
    SceneCurves() {
        curves.emplace_back(std::vector<Keyframe>{Key(0.0f, 0.0f, 0.0f, 0.0f), Key(1.0f, 1.0f, 0.0f, 0.0f)});
        curves.emplace_back(std::vector<Keyframe>{Key(0.0f, 0.0f, 0.0f, 3.0f), Key(0.3f, 1.2f, 0.0f, 0.0f),
                                                  Key(0.7f, -0.2f, 1.0f, 1.0f), Key(1.0f, 1.0f, 2.0f, 0.0f)},
                            2, 4);
        std::vector<Keyframe> weighted{Key(0.0f, 0.5f, 0.0f, -1.0f), Key(0.5f, 0.0f, 0.0f, 0.0f),
                                       Key(1.0f, 2.0f, 5.0f, 0.0f)};
        // The first key is weighted on its outgoing side and the last on its incoming side, so
        // each of the two segments has one weighted and one unweighted handle.
        weighted[0].weightedMode = 2;
        weighted[0].outWeight = 0.8f;
        weighted[2].weightedMode = 1;
        weighted[2].inWeight = 0.1f;
        curves.emplace_back(std::move(weighted), 8, 1);
        curves.emplace_back(std::vector<Keyframe>{Key(0.0f, 0.0f, 0.0f, std::numeric_limits<float>::infinity()),
                                                  Key(0.5f, 1.0f), Key(1.0f, 0.25f)});
    }
};

SceneCurves& Curves() {
    // Scene records hold addresses into these curves, so the curves have to outlive every scene.
    // One instance for the process also gives records of different runs the same addresses, which
    // a bytewise comparison needs.
    static SceneCurves curves;
    return curves;
}

template <class T>
std::vector<typename T::Record> MakeScene(size_t n, uint64_t seed) {
    using Record = typename T::Record;
    // The records depend on the number and order of the draws below. Adding, removing or moving
    // one changes the rest of the scene and with it the value expected by FixedSceneHash.
    SplitMix64 rng(seed);
    std::vector<Record> records(n);
    for (Record& r : records) {
        // Clearing first gives a fixed content to bytes that no assignment below reaches, such as
        // padding or previous fields. The scenes are later compared and hashed as raw memory,
        // where leftovers would count as differences.
        std::memset(static_cast<void*>(&r), 0, sizeof(Record));
        MotionData<>& c = r.Core;
        const float s = rng.Unit();
        // The bands are 85% Pending, 5% Stopped, 3% None, 3% Completed, 2% Released and 2% the
        // unknown value 9.
        c.Status = s < 0.85f ? kPending : s < 0.9f ? kStopped : s < 0.93f ? kNone : s < 0.96f ? kCompleted
                 : s < 0.98f ? kReleased : 9;
        c.KeepAfterCompletion = rng.Chance(0.2f) ? 1 : 0;
        // The value 2 has its lowest bit clear, so those motions run like the ones with 0, while
        // the value 1 freezes an active motion.
        c.SkipUpdate = rng.Chance(0.05f) ? 1 : rng.Chance(0.03f) ? 2 : 0;
        c.Time = rng.Chance(0.7f) ? 0.0 : static_cast<double>(rng.Range(-1.0f, 3.0f));
        c.Speed = rng.Chance(0.8f) ? 1.0f : rng.Range(-1.0f, 2.0f);
        const float d = rng.Unit();
        c.Duration = d < 0.1f ? 0.0f : d < 0.15f ? -0.5f : rng.Range(0.1f, 2.0f);
        c.Ease = rng.Int(0, 31);
        if (rng.Chance(0.02f)) c.Ease = rng.Chance(0.5f) ? 40 : -3;
        const auto& curves = Curves().curves;
        // Each record receives a curve whether or not its ease uses one, so any ease drawn here
        // has a valid curve behind it. The curve ease is assigned last and overrides both the
        // plain and the unknown eases drawn before it.
        c.AnimationCurve = curves[static_cast<size_t>(rng.Int(0, static_cast<int32_t>(curves.size()) - 1))].Curve();
        if (rng.Chance(0.15f)) c.Ease = kCurveEase;
        c.TimeKind = static_cast<uint8_t>(rng.Int(0, 3));
        c.Delay = rng.Chance(0.5f) ? 0.0f : rng.Range(-0.2f, 1.0f);
        c.Loops = rng.Int(-1, 4);
        c.DelayType = static_cast<uint8_t>(rng.Int(0, 2));
        c.LoopType = static_cast<uint8_t>(rng.Int(0, 4));
        r.StartValue = RandomValue<typename T::Value>(rng);
        r.EndValue = RandomValue<typename T::Value>(rng);
        r.Options = OptionsWithRounding<typename T::Options>(static_cast<uint8_t>(rng.Int(0, 6)));
    }
    return records;
}

template <class T>
struct SceneResult {
    std::vector<typename T::Record> records;
    std::vector<typename T::Value> output;
    std::vector<std::vector<int32_t>> completedPerFrame;  // sorted
};

template <class T>
SceneResult<T> RunScene(const std::vector<typename T::Record>& initial, const refhost::RunOptions& options,
                        const std::string& deliverable = "kovrelcore") {
    typename T::Harness h(T::kAdapter, deliverable);
    h.Resize(initial.size());
    h.motions = initial;
    for (int k = 0; k < 3; ++k) h.deltaTime[k] = kSceneDeltaTimes[k];
    // Poisoned once, before the first frame: elements of motions that are not evaluated in any
    // frame keep a known pattern, so the whole output array can be compared and hashed.
    h.PoisonOutput();
    SceneResult<T> result;
    for (int frame = 0; frame < kSceneFrames; ++frame) {
        // Clearing per frame ties the reported indices to the frame that released them and keeps
        // old reports from filling the list, which would abort a later frame.
        h.ClearCompleted();
        h.Run(options);
        result.completedPerFrame.push_back(h.Completed());
    }
    result.records = h.motions;
    result.output = h.output;
    return result;
}

template <class T>
bool SameScene(const SceneResult<T>& a, const SceneResult<T>& b, std::string& why) {
    if (a.records.size() != b.records.size() ||
        std::memcmp(a.records.data(), b.records.data(), a.records.size() * sizeof(a.records[0])) != 0) {
        for (size_t i = 0; i < a.records.size(); ++i) {
            if (!SameBytes(a.records[i], b.records[i])) {
                why = "record " + std::to_string(i) + " differs";
                return false;
            }
        }
        why = "records differ";
        return false;
    }
    if (std::memcmp(a.output.data(), b.output.data(), a.output.size() * sizeof(a.output[0])) != 0) {
        why = "outputs differ";
        return false;
    }
    if (a.completedPerFrame != b.completedPerFrame) {
        why = "completed sets differ";
        return false;
    }
    return true;
}

constexpr size_t kSceneSize = 3000;

uint64_t SceneSeed(const char* label) {
    uint64_t h = 0x243F6A8885A308D3ull;
    // Each type gets its own scene from its label. The cast to an unsigned byte keeps the result
    // independent of whether char is signed.
    for (const char* p = label; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 0x100000001B3ull;
    return h;
}

TYPED_TEST(PlainUpdateJob, SceneIsTheSameForAnyWorkersAndRanges) {
    const auto initial = MakeScene<TypeParam>(kSceneSize, SceneSeed(TypeParam::kLabel));
    refhost::RunOptions baseline;
    baseline.workers = 1;
    // One range over the whole scene on one worker is the plain ascending order, and the other
    // configurations are measured against it.
    baseline.rangeSize = static_cast<int32_t>(kSceneSize);
    const auto reference = RunScene<TypeParam>(initial, baseline);

    size_t completedTotal = 0;
    for (const auto& frame : reference.completedPerFrame) completedTotal += frame.size();
    // Without releases the completed sets would be empty and equal in any configuration. More than
    // 300 releases over the run make that comparison meaningful.
    EXPECT_GT(completedTotal, kSceneSize / 10) << "the scene should release motions";

    const int all = refhost::Host::Instance().WorkerCount();
    struct Config {
        int workers;
        int32_t rangeSize;
    };
    // A host may have fewer than seven workers, hence the minimum. The sizes run from a single
    // record per range to a range as large as the scene.
    for (const Config& config : {Config{1, 0}, Config{2, 0}, Config{std::min(7, all), 5}, Config{all, 0},
                                 Config{all, 1}, Config{all, static_cast<int32_t>(kSceneSize)}}) {
        refhost::RunOptions options;
        options.workers = config.workers;
        options.rangeSize = config.rangeSize;
        std::string why;
        EXPECT_TRUE(SameScene(reference, RunScene<TypeParam>(initial, options), why))
            << "workers " << config.workers << ", range " << config.rangeSize << ": " << why;
    }
    std::string why;
    refhost::RunOptions everyWorker;
    EXPECT_TRUE(SameScene(reference, RunScene<TypeParam>(initial, everyWorker, "kovrelcore_dbg"), why))
        << "kovrelcore_dbg: " << why;
}

TEST(UpdateJobDeterminism, CurveEntryIsTheSameInBothCoreDeliverables) {
    const auto core = refhost::Deliverable::Load("kovrelcore")
                          .Entry<CurveEvaluateFn>("Kovrel_NativeAnimationCurveHelper_Evaluate");
    const auto dbg = refhost::Deliverable::Load("kovrelcore_dbg")
                         .Entry<CurveEvaluateFn>("Kovrel_NativeAnimationCurveHelper_Evaluate");
    const int32_t modes[] = {0, 1, 2, 3, 4, 8, -1, 9};
    SplitMix64 rng(0xC0FFEE);
    for (int curveIndex = 0; curveIndex < 200; ++curveIndex) {
        std::vector<Keyframe> keys;
        const int count = rng.Int(2, 6);
        float t = rng.Range(-0.5f, 0.5f);
        for (int k = 0; k < count; ++k) {
            Keyframe key = Key(t, rng.Range(-2.0f, 2.0f), rng.Range(-4.0f, 4.0f), rng.Range(-4.0f, 4.0f));
            if (rng.Chance(0.05f)) key.outTangent = std::numeric_limits<float>::infinity();
            key.weightedMode = rng.Int(-1, 3);
            key.inWeight = rng.Range(0.0f, 1.0f);
            key.outWeight = rng.Range(0.0f, 1.0f);
            keys.push_back(key);
            // Times do not decrease, but about one step in ten is zero, so some neighbouring keys
            // share a time.
            t += rng.Chance(0.1f) ? 0.0f : rng.Range(0.05f, 1.0f);
        }
        const int32_t pre = modes[rng.Int(0, 7)];
        const int32_t post = modes[rng.Int(0, 7)];
        for (int sample = 0; sample < 40; ++sample) {
            // NaN is tried once per curve. The other times reach below the first key, which lies
            // at -0.5 or later, and for short curves also past the last one, so the wrap modes
            // take part as well as the segments.
            const float time = sample == 0 ? std::numeric_limits<float>::quiet_NaN() : rng.Range(-3.0f, 4.0f);
            const float a = core(keys.data(), count, pre, post, time);
            const float b = dbg(keys.data(), count, pre, post, time);
            ASSERT_EQ(Bits(a), Bits(b)) << "curve " << curveIndex << " at " << time << ": " << a << " vs " << b;
        }
    }
}

// The final state of a fixed scene, hashed (FNV-1a over every type's records,
// outputs and per-frame completed sets), against a recorded value.
TEST(UpdateJobDeterminism, FixedSceneHash) {
    uint64_t hash = 0xCBF29CE484222325ull;
    // The hash carries on across types instead of restarting, so the result depends on the order
    // in which ForEachPlainMotionType visits them as well as on their data.
    auto mix = [&hash](const void* data, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
    };
    ForEachPlainMotionType([&]<class T>() {
        const auto initial = MakeScene<T>(kSceneSize, SceneSeed(T::kLabel));
        const auto result = RunScene<T>(initial, refhost::RunOptions{});
        // Curve records hold host addresses: hash the records without them.
        for (auto record : result.records) {
            std::memset(static_cast<void*>(&record.Core.AnimationCurve), 0, sizeof(record.Core.AnimationCurve));
            mix(&record, sizeof(record));
        }
        mix(result.output.data(), result.output.size() * sizeof(result.output[0]));
        for (const auto& frame : result.completedPerFrame) {
            // The size goes in before the indices so that frame boundaries count: {1}, {2} and {1,
            // 2}, {} hold the same indices but hash differently. A 64-bit type fixes the width,
            // and an empty frame then adds its count alone.
            const uint64_t count = frame.size();
            mix(&count, sizeof(count));
            mix(frame.data(), frame.size() * sizeof(int32_t));
        }
    });
    // This value depends on the scene constants, the draws in MakeScene, the record layout and
    // each bit of the results. A mismatch says that one of them changed, and the message prints
    // the observed hash in the same notation.
    constexpr uint64_t kRecordedHash = 0x8CD488D2B65E2108ull;
    char observed[32];
    std::snprintf(observed, sizeof(observed), "0x%016" PRIX64, hash);
    EXPECT_EQ(hash, kRecordedHash) << "observed hash " << observed;
}

// ---------------------------------------------------------------------------
// The update path allocates nothing.
// ---------------------------------------------------------------------------

TEST(UpdateJobAllocation, PlainEntriesAllocateNothing) {
    auto& host = refhost::Host::Instance();
    ForEachPlainMotionType([&]<class T>() {
        SCOPED_TRACE(T::kLabel);
        typename T::Harness h(T::kAdapter);
        h.Resize(512);
        // Flipping one bit of the seed gives a scene other than the one used above. It still mixes
        // releases, curves and unknown values, so those paths are covered by the allocation count.
        h.motions = MakeScene<T>(512, SceneSeed(T::kLabel) ^ 1);
        for (int k = 0; k < 3; ++k) h.deltaTime[k] = kSceneDeltaTimes[k];
        h.Run();  // a first run outside the count (loading, first use)
        // The host's total keeps growing across tests, so equality with this value, rather than
        // zero, is what shows that the ten counted runs allocated nothing.
        const int64_t before = host.TotalAllocations();
        for (int frame = 0; frame < 10; ++frame) {
            h.ClearCompleted();
            h.Run();
        }
        EXPECT_EQ(host.TotalAllocations(), before);
        EXPECT_EQ(host.LastRunTempBlocksLeft(), 0);
    });
}

}  // namespace
