// The motion clock, seen through the float update entry.
//
// A float motion from 0 to 1 outputs its eased progress (0 + (1 - 0) x v), so
// one run of Kovrel_MotionUpdateJob_FloatMotionAdapter with a zero time step
// evaluates the clock of every record at the time stored in it. Each table row
// is one record; after the run the row's status, loop count, clock and output
// bits are read back.
//
// Expected outputs never restate the easing or the curve: the row gives the
// loop progress x before easing and how the output follows from E(x), and E
// is the standalone easing entry of kovrelease (or the standalone curve entry
// of kovrelcore for Ease.AnimationCurve), called with the same argument.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "testing/UpdateJobHarness.h"
#include "testing/TestCurve.h"
#include "testing/CoreEntries.h"

namespace {

using namespace Kovrel;
using testing_support::Bits;
using testing_support::CurveEntry;
using testing_support::EaseEntry;
using testing_support::Key;
using testing_support::MakeCore;
using testing_support::TestCurve;

using FloatHarness = testing_support::UpdateJobHarness<float, NoOptions, Adapters::FloatMotionAdapter>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInff = std::numeric_limits<float>::infinity();
constexpr int32_t kCurveEase = static_cast<int32_t>(Ease::AnimationCurve);

constexpr uint8_t kOnce = 0, kEachLoop = 1;
constexpr uint8_t kRepeat = 0, kInvert = 1, kAccumulate = 2, kRewind = 3;
constexpr MotionStatus kDelayed = MotionStatus::Delayed, kRunning = MotionStatus::Running,
                       kCompleted = MotionStatus::Completed;

// The curve of the Ease.AnimationCurve rows: its value at 1 is 1.75, so each
// completed Accumulate loop visibly adds the curve's end value, not 1.
TestCurve& ClockCurve() {
    static TestCurve curve({Key(0.0f, 0.0f, 0.0f, 2.0f), Key(0.4f, 0.9f, 1.0f, 1.0f), Key(1.0f, 1.75f, 0.5f, 0.0f)});
    return curve;
}

// E(x) and the Accumulate step e1 for one easing, from the standalone entries.
struct Easing {
    int32_t ease;
    const TestCurve* curve;  // set for Ease.AnimationCurve

    float E(float x) const {
        if (curve == nullptr) return EaseEntry()(x, ease);
        const auto& keys = curve->keys();
        return CurveEntry()(keys.data(), static_cast<int32_t>(keys.size()), curve->preWrapMode(),
                            curve->postWrapMode(), x);
    }
    float EndStep() const { return curve == nullptr ? 1.0f : E(1.0f); }
};

Easing EasingFor(int32_t ease) { return Easing{ease, ease == kCurveEase ? &ClockCurve() : nullptr}; }

// How the output follows from E(x).
enum class Shape {
    Eased,           // E(x)
    OneMinusEased,   // 1 - E(x): an odd Invert loop
    Accumulated,     // E(x) + e1 x count
};

struct ClockRow {
    const char* name;
    float duration;
    float delay;
    int32_t loops;
    uint8_t delayType;
    uint8_t loopType;
    double time;
    MotionStatus status;
    uint16_t completedLoops;  // the 16-bit field
    double x;                 // loop progress before easing, narrowed to 32 bits for E
    Shape shape = Shape::Eased;
    int32_t count = 0;        // Accumulated: completed loops (the full count)
};

constexpr Shape kInv = Shape::OneMinusEased, kAcc = Shape::Accumulated;

// name, duration, delay, loops, delay type, loop type, time -> status, CompletedLoops, x, shape, count
const ClockRow kClockRows[] = {
    // One loop, no delay.
    {"OnceHalfway", 1, 0, 1, kOnce, kRepeat, 0.5, kRunning, 0, 0.5},
    {"OnceAtZero", 1, 0, 1, kOnce, kRepeat, 0.0, kRunning, 0, 0.0},
    {"OnceAtEnd", 1, 0, 1, kOnce, kRepeat, 1.0, kCompleted, 1, 1.0},
    {"OnceLongAfterEnd", 1, 0, 1, kOnce, kRepeat, 7.0, kCompleted, 1, 1.0},
    {"OnceNegativeTime", 1, 0, 2, kOnce, kRepeat, -0.5, kDelayed, 0, 0.0},
    {"OnceLoopsClampedAtEnd", 1, 0, 2, kOnce, kRepeat, 5.0, kCompleted, 2, 1.0},
    {"OnceLongerLoop", 2, 0, 3, kOnce, kRepeat, 3.0, kRunning, 1, 0.5},
    // The loop start w = Duration x c is a 32-bit product.
    {"LoopStartIn32Bits", 0.1f, 0, 5, kOnce, kRepeat, 0.35, kRunning, 3,
     (0.35 - static_cast<double>(0.1f * 3.0f)) / static_cast<double>(0.1f)},
    // Zero loops complete on the first update, whatever the time.
    {"ZeroLoops", 1, 0, 0, kOnce, kRepeat, 0.3, kCompleted, 0, 1.0},
    {"ZeroLoopsInsideDelay", 1, 2, 0, kOnce, kRepeat, 0.5, kCompleted, 0, 1.0},
    {"ZeroLoopsNegativeTime", 1, 0, 0, kOnce, kRepeat, -1.0, kCompleted, 0, 1.0},
    {"ZeroLoopsEachLoop", 1, 0.5, 0, kEachLoop, kRepeat, 0.2, kCompleted, 0, 1.0},
    // Delay waited once.
    {"OnceInsideDelay", 1, 2, 3, kOnce, kRepeat, 1.0, kDelayed, 0, 0.0},
    {"OnceAfterDelay", 1, 0.5, 3, kOnce, kRepeat, 2.25, kRunning, 1, 0.75},
    {"NegativeDelayNegativeTime", 1, -1, 2, kOnce, kRepeat, -0.5, kDelayed, 0, 0.5},
    {"NegativeDelaySecondLoop", 1, -1, 2, kOnce, kRepeat, 0.2, kRunning, 1, (0.2 + 1.0) - 1.0},
    // Delay before every loop.
    {"EachLoopRunning", 1, 0.5, 3, kEachLoop, kRepeat, 1.2, kRunning, 0, 1.2 - 0.5},
    {"EachLoopSecondDelay", 1, 0.5, 3, kEachLoop, kRepeat, 1.6, kDelayed, 1, 0.0},
    {"EachLoopSecondLoop", 1, 0.5, 3, kEachLoop, kRepeat, 2.25, kRunning, 1, 0.25},
    {"EachLoopFirstDelay", 1, 0.5, 3, kEachLoop, kRepeat, 0.2, kDelayed, 0, 0.0},
    {"EachLoopCompleted", 1, 0.5, 3, kEachLoop, kRepeat, 4.5, kCompleted, 3, 1.0},
    {"EachLoopNegativeTimeIsZero", 1, 0.5, 3, kEachLoop, kRepeat, -1.0, kDelayed, 0, 0.0},
    // The cycle Duration + Delay is a 32-bit sum; the remainder is exact.
    {"CycleIn32Bits", 0.1f, 0.2f, 5, kEachLoop, kRepeat, 1.15, kRunning, 3,
     (std::fmod(1.15, static_cast<double>(0.1f + 0.2f)) - static_cast<double>(0.2f)) / static_cast<double>(0.1f)},
    {"EachLoopNegativeTimeNegativeDelay", 1, -0.25f, 3, kEachLoop, kRepeat, -0.5, kDelayed, 0, 0.25},
    {"DelayType9IsEachLoop", 1, 0.5, 3, 9, kRepeat, 1.2, kRunning, 0, 1.2 - 0.5},
    {"EachLoopInvertWaitsAtOneMinusE0", 1, 0.5, 3, kEachLoop, kInvert, 1.6, kDelayed, 1, 0.0, kInv},
    // Invert and Rewind: the parity of c + trunc(p).
    {"InvertEvenLoop", 1, 0, 2, kOnce, kInvert, 0.25, kRunning, 0, 0.25},
    {"InvertOddLoop", 1, 0, 2, kOnce, kInvert, 1.25, kRunning, 1, 0.25, kInv},
    {"InvertCompletedEvenLoops", 1, 0, 2, kOnce, kInvert, 2.0, kCompleted, 2, 1.0, kInv},
    {"InvertCompletedOddLoops", 1, 0, 3, kOnce, kInvert, 3.0, kCompleted, 3, 1.0},
    {"RewindEvenLoop", 1, 0, 2, kOnce, kRewind, 0.25, kRunning, 0, 0.25},
    {"RewindOddLoop", 1, 0, 2, kOnce, kRewind, 1.25, kRunning, 1, 1.0 - 0.25},
    {"RewindCompletedEvenLoops", 1, 0, 2, kOnce, kRewind, 2.0, kCompleted, 2, 0.0},
    {"RewindCompletedOddLoops", 1, 0, 3, kOnce, kRewind, 3.0, kCompleted, 3, 1.0},
    {"LoopType7IsRepeat", 1, 0, 2, kOnce, 7, 1.25, kRunning, 1, 0.25},
    {"LoopType255IsRepeat", 1, 0, 2, kOnce, 255, 1.25, kRunning, 1, 0.25},
    // Accumulate: E(fmod(p, 1)) + e1 x c.
    {"AccumulateFirstLoop", 1, 0, 3, kOnce, kAccumulate, 0.25, kRunning, 0, 0.25, kAcc, 0},
    {"AccumulateSecondLoop", 1, 0, 3, kOnce, kAccumulate, 1.5, kRunning, 1, 0.5, kAcc, 1},
    {"AccumulateCompleted", 1, 0, 3, kOnce, kAccumulate, 3.0, kCompleted, 3, 0.0, kAcc, 3},
    {"AccumulateEachLoopDelay", 1, 0.5, 3, kEachLoop, kAccumulate, 1.6, kDelayed, 1, 0.0, kAcc, 1},
    // Zero and negative durations: instant motions.
    {"InstantInsideDelay", 0, 1, 1, kOnce, kRepeat, 0.5, kDelayed, 0, 0.0},
    {"InstantAtDelay", 0, 1, 1, kOnce, kRepeat, 1.0, kRunning, 0, 0.0},
    {"InstantAfterDelay", 0, 1, 1, kOnce, kRepeat, 1.5, kCompleted, 1, 1.0},
    {"NegativeDurationIsInstant", -1, 0, 2, kOnce, kRepeat, 0.5, kCompleted, 2, 1.0},
    {"InstantEachLoopNoDelayAtZero", 0, 0, 2, kEachLoop, kRepeat, 0.0, kRunning, 0, 0.0},
    {"InstantEachLoopNoDelayAfter", 0, 0, 2, kEachLoop, kRepeat, 0.1, kCompleted, 2, 1.0},
    {"InstantEndlessRunsForEver", 0, 0, -1, kOnce, kRepeat, 5.0, kRunning, 0, 0.0},
    {"InstantEachLoopCounting", 0, 0.5, 2, kEachLoop, kRepeat, 0.9, kDelayed, 1, 0.0},
    {"InstantEachLoopCompleted", 0, 0.5, 2, kEachLoop, kRepeat, 1.0, kCompleted, 2, 1.0},
    {"InstantEachLoopEndlessStaysDelayed", 0, 0.5, -1, kEachLoop, kRepeat, 10.3, kDelayed, 20, 0.0},
    {"InstantEachLoopNegativeTime", 0, 0.5, 2, kEachLoop, kRepeat, -3.0, kDelayed, 0, 0.0},
    {"InstantEachLoopInvertCompleted", 0, 0.5, 2, kEachLoop, kInvert, 1.0, kCompleted, 2, 1.0, kInv},
    // Endless loops: the field keeps the low 16 bits, parity and Accumulate use the full count.
    {"Endless70000", 1, 0, -1, kOnce, kRepeat, 70000.5, kRunning, 4464, 0.5},
    {"Endless65536WrapsToZero", 1, 0, -1, kOnce, kRepeat, 65536.5, kRunning, 0, 0.5},
    {"EndlessInvertEven", 1, 0, -1, kOnce, kInvert, 70000.25, kRunning, 4464, 0.25},
    {"EndlessInvertOdd", 1, 0, -1, kOnce, kInvert, 70001.25, kRunning, 4465, 0.25, kInv},
    {"EndlessRewindOdd", 1, 0, -1, kOnce, kRewind, 70001.25, kRunning, 4465, 0.75},
    {"EndlessAccumulate", 1, 0, -1, kOnce, kAccumulate, 70000.5, kRunning, 4464, 0.5, kAcc, 70000},
    {"FiniteBeyond16Bits", 1, 0, 70000, kOnce, kAccumulate, 70000.0, kCompleted, 4464, 0.0, kAcc, 70000},
    // Loop counts beyond 32 bits convert to -2147483648 and clamp to 0.
    {"QuotientOutOfRange", 1e-9f, 0, 3, kOnce, kRepeat, 10.0, kRunning, 0, 1.0},
    {"QuotientOutOfRangeInvert", 1e-9f, 0, 3, kOnce, kInvert, 10.0, kRunning, 0, 1.0, kInv},
    {"QuotientOutOfRangeRewind", 1e-9f, 0, 3, kOnce, kRewind, 10.0, kRunning, 0, 0.0},
    {"QuotientOutOfRangeAccumulate", 1e-9f, 0, 3, kOnce, kAccumulate, 10.0, kRunning, 0, 0.0, kAcc, 0},
    {"EndlessOutOfRange", 1, 0, -1, kOnce, kRepeat, 3e9, kRunning, 0, 1.0},
    {"InstantDelayQuotientOutOfRange", 0, 1e-9f, 3, kEachLoop, kRepeat, 10.0, kDelayed, 0, 0.0},
    {"InfiniteTimeNeverCompletes", 1, 0, 3, kOnce, kRepeat, kInf, kRunning, 0, 1.0},
    {"HugeNegativeTime", 1, 0, 3, kOnce, kRepeat, -1e300, kDelayed, 0, 0.0},
    {"InfiniteDurationNaNStart", kInff, 0, 2, kOnce, kRepeat, 5.0, kRunning, 0, 1.0},  // w = inf x 0
    // NaN fields: a NaN quotient clamps to progress 1.
    {"NaNTime", 1, 0, 1, kOnce, kRepeat, kNaN, kRunning, 0, 1.0},
    {"NaNTimeEachLoopIsZero", 1, 0.5, 2, kEachLoop, kRepeat, kNaN, kDelayed, 0, 0.0},
    {"NaNTimeInstant", 0, 0, 1, kOnce, kRepeat, kNaN, kRunning, 0, 0.0},
    {"NaNDuration", kNaNf, 0, 2, kOnce, kRepeat, 0.5, kRunning, 0, 1.0},
    {"NaNDurationZeroLoops", kNaNf, 0, 0, kOnce, kRepeat, 0.5, kCompleted, 0, 1.0},
    {"NaNDurationEachLoop", kNaNf, 0.5, 2, kEachLoop, kRepeat, 0.7, kRunning, 0, 1.0},
    {"NaNDelayOnce", 1, kNaNf, 2, kOnce, kRepeat, 0.5, kRunning, 0, 1.0},
    {"NaNDelayEachLoop", 1, kNaNf, 2, kEachLoop, kRepeat, 0.5, kRunning, 0, 1.0},
    {"NaNDelayInstantEachLoop", 0, kNaNf, 2, kEachLoop, kRepeat, 0.5, kDelayed, 0, 0.0},
    {"NaNDelayInstantOnce", 0, kNaNf, 2, kOnce, kRepeat, 0.5, kRunning, 0, 0.0},
};

float ExpectedOutput(const ClockRow& row, const Easing& easing) {
    const float e = easing.E(static_cast<float>(row.x));
    float v = e;
    if (row.shape == Shape::OneMinusEased) v = 1.0f - e;
    if (row.shape == Shape::Accumulated) v = e + easing.EndStep() * static_cast<float>(row.count);
    return 0.0f + (1.0f - 0.0f) * v;  // the float adapter from 0 to 1
}

MotionData<> CoreFor(const ClockRow& row, const Easing& easing) {
    MotionData<> core = MakeCore(row.duration, row.loops);
    core.Delay = row.delay;
    core.DelayType = row.delayType;
    core.LoopType = row.loopType;
    core.Ease = easing.ease;
    core.Time = row.time;
    if (easing.curve != nullptr) core.AnimationCurve = easing.curve->Curve();
    return core;
}

// The bytes of the core record that MotionData.Update writes: Status,
// PreviousStatus, CompletedLoops, PreviousCompletedLoops and Time.
bool IsStateByte(size_t offset) { return offset < 2 || (offset >= 4 && offset < 16); }

template <class Record>
void ExpectOnlyStateBytesChanged(const Record& before, const Record& after, const std::string& name) {
    const auto* b = reinterpret_cast<const uint8_t*>(&before);
    const auto* a = reinterpret_cast<const uint8_t*>(&after);
    for (size_t i = 0; i < sizeof(Record); ++i) {
        if (IsStateByte(i)) continue;
        EXPECT_EQ(b[i], a[i]) << name << ": byte " << i << " of the record changed";
    }
}

class ClockTable : public ::testing::TestWithParam<int32_t> {};

TEST_P(ClockTable, EdgeCases) {
    const Easing easing = EasingFor(GetParam());
    const size_t n = std::size(kClockRows);
    FloatHarness h("FloatMotionAdapter");
    h.Resize(n);
    for (size_t i = 0; i < n; ++i) {
        auto& r = h.motions[i];
        r.Core = CoreFor(kClockRows[i], easing);
        // What the host left in the state fields before this update.
        r.Core.CompletedLoops = 0x5A5A;
        r.Core.PreviousCompletedLoops = 0x1234;
        r.Core.PreviousStatus = 0x77;
        // Bytes the clock neither reads nor writes.
        std::memset(r.Core.unused20, 0xAB, sizeof(r.Core.unused20));
        std::memset(r.Core.unused73, 0xAB, sizeof(r.Core.unused73));
        std::memset(r.Core.unused86, 0xAB, sizeof(r.Core.unused86));
        r.StartValue = 0.0f;
        r.EndValue = 1.0f;
    }
    const auto before = h.motions;
    h.PoisonOutput();
    h.Run();  // zero time step: every record is evaluated at its own Time

    for (size_t i = 0; i < n; ++i) {
        const ClockRow& row = kClockRows[i];
        const auto& core = h.motions[i].Core;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core.Status, static_cast<uint8_t>(row.status));
        EXPECT_EQ(core.CompletedLoops, row.completedLoops);
        EXPECT_EQ(core.PreviousStatus, static_cast<uint8_t>(MotionStatus::Pending));
        EXPECT_EQ(core.PreviousCompletedLoops, 0x5A5A);
        if (std::isnan(row.time)) {
            EXPECT_TRUE(std::isnan(core.Time));
        } else {
            EXPECT_EQ(Bits(core.Time), Bits(row.time));
        }
        const float expected = ExpectedOutput(row, easing);
        EXPECT_EQ(Bits(h.output[i]), Bits(expected)) << "output " << h.output[i] << ", expected " << expected;
        ExpectOnlyStateBytesChanged(before[i], h.motions[i], row.name);
    }
    EXPECT_TRUE(h.Completed().empty());
}

std::string EaseName(const ::testing::TestParamInfo<int32_t>& info) {
    switch (info.param) {
        case 0: return "Linear";
        case static_cast<int32_t>(Ease::OutQuad): return "OutQuad";
        case static_cast<int32_t>(Ease::InBack): return "InBack";
        case static_cast<int32_t>(Ease::InOutElastic): return "InOutElastic";
        case static_cast<int32_t>(Ease::OutBounce): return "OutBounce";
        case kCurveEase: return "AnimationCurve";
        default: return info.param < 0 ? "EaseMinus" + std::to_string(-info.param) : "Ease" + std::to_string(info.param);
    }
}

INSTANTIATE_TEST_SUITE_P(Eases, ClockTable,
                         ::testing::Values(static_cast<int32_t>(Ease::Linear), static_cast<int32_t>(Ease::OutQuad),
                                           static_cast<int32_t>(Ease::InBack),
                                           static_cast<int32_t>(Ease::InOutElastic),
                                           static_cast<int32_t>(Ease::OutBounce), kCurveEase, 99, -1),
                         EaseName);

// ---------------------------------------------------------------------------
// Across runs: the previous status and loop count always hold the values from
// before the update, also when nothing changes.
// ---------------------------------------------------------------------------

struct Step {
    double time;
    MotionStatus status;
    uint16_t completedLoops;
};

struct Sequence {
    const char* name;
    float duration;
    float delay;
    int32_t loops;
    uint8_t delayType;
    double startTime;
    float speed;
    double deltaTime;
    std::vector<Step> steps;  // one per run
};

TEST(MotionClock, PreviousStatusAndLoopsAcrossRuns) {
    const std::vector<Sequence> sequences = {
        {"OnceThreeLoops", 1, 0, 3, kOnce, 0.0, 1.0f, 0.75,
         {{0.75, kRunning, 0}, {1.5, kRunning, 1}, {2.25, kRunning, 2}, {3.0, kCompleted, 3}}},
        {"EachLoopAlternates", 1, 0.5, 2, kEachLoop, 0.0, 1.0f, 0.5,
         {{0.5, kRunning, 0}, {1.0, kRunning, 0}, {1.5, kDelayed, 1}, {2.0, kRunning, 1}, {2.5, kRunning, 1},
          {3.0, kCompleted, 2}}},
        {"DelayThenRun", 1, 0.5, 1, kOnce, 0.0, 1.0f, 0.25,
         {{0.25, kDelayed, 0}, {0.5, kRunning, 0}, {0.75, kRunning, 0}, {1.0, kRunning, 0}, {1.25, kRunning, 0},
          {1.5, kCompleted, 1}}},
        {"StandingStill", 1, 0, 2, kOnce, 1.5, 0.0f, 0.5,
         {{1.5, kRunning, 1}, {1.5, kRunning, 1}, {1.5, kRunning, 1}}},
    };
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        FloatHarness h("FloatMotionAdapter");
        h.Resize(1);
        auto& core = h.motions[0].Core;
        core = MakeCore(seq.duration, seq.loops);
        core.Delay = seq.delay;
        core.DelayType = seq.delayType;
        core.Time = seq.startTime;
        core.Speed = seq.speed;
        h.motions[0].EndValue = 1.0f;
        h.deltaTime[0] = seq.deltaTime;
        uint8_t previousStatus = static_cast<uint8_t>(MotionStatus::Pending);
        uint16_t previousLoops = 0;
        for (size_t k = 0; k < seq.steps.size(); ++k) {
            SCOPED_TRACE("run " + std::to_string(k + 1));
            h.Run();
            const Step& step = seq.steps[k];
            EXPECT_EQ(Bits(core.Time), Bits(step.time));
            EXPECT_EQ(core.Status, static_cast<uint8_t>(step.status));
            EXPECT_EQ(core.CompletedLoops, step.completedLoops);
            EXPECT_EQ(core.PreviousStatus, previousStatus);
            EXPECT_EQ(core.PreviousCompletedLoops, previousLoops);
            previousStatus = core.Status;
            previousLoops = core.CompletedLoops;
        }
    }
}

// A clock that runs backwards (negative Speed) moves the status back, out of
// Completed too, while the job keeps evaluating (KeepAfterCompletion).
TEST(MotionClock, StatusFollowsTimeBackwards) {
    FloatHarness h("FloatMotionAdapter");
    h.Resize(1);
    auto& core = h.motions[0].Core;
    core = MakeCore(1.0f, 1);
    core.Delay = 0.25f;
    core.Time = 1.75;
    core.Speed = -1.0f;
    core.KeepAfterCompletion = 1;
    h.motions[0].EndValue = 1.0f;
    h.deltaTime[0] = 0.5;
    const Step steps[] = {{1.25, kCompleted, 1}, {0.75, kRunning, 0}, {0.25, kRunning, 0},
                          {-0.25, kDelayed, 0},  {-0.75, kDelayed, 0}};
    uint8_t previousStatus = static_cast<uint8_t>(MotionStatus::Pending);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        h.Run();
        EXPECT_EQ(Bits(core.Time), Bits(step.time));
        EXPECT_EQ(core.Status, static_cast<uint8_t>(step.status));
        EXPECT_EQ(core.CompletedLoops, step.completedLoops);
        EXPECT_EQ(core.PreviousStatus, previousStatus);
        previousStatus = core.Status;
    }
    EXPECT_TRUE(h.Completed().empty());
}

// ---------------------------------------------------------------------------
// Accumulate with an animation curve: every completed loop adds the curve's
// value at 1; with any other ease the step is 1 and the curve is not read.
// ---------------------------------------------------------------------------

TEST(MotionClock, AccumulateAddsTheCurveValueAtOne) {
    TestCurve curve({Key(0.0f, 0.0f, 0.0f, 0.5f), Key(0.5f, 0.3f, 1.0f, 1.0f), Key(1.0f, 2.5f, 4.0f, 0.0f)});
    const Easing withCurve{kCurveEase, &curve};
    struct Row {
        double time;
        int32_t c;
        double x;
        MotionStatus status;
    };
    const Row rows[] = {{0.5, 0, 0.5, kRunning}, {1.25, 1, 0.25, kRunning}, {2.75, 2, 0.75, kRunning},
                        {3.0, 3, 0.0, kCompleted}, {9.0, 3, 0.0, kCompleted}};
    const size_t n = std::size(rows);
    FloatHarness h("FloatMotionAdapter");
    h.Resize(2 * n);
    for (size_t i = 0; i < 2 * n; ++i) {
        auto& core = h.motions[i].Core;
        core = MakeCore(1.0f, 3);
        core.LoopType = kAccumulate;
        core.Time = rows[i % n].time;
        core.AnimationCurve = curve.Curve();
        core.Ease = i < n ? kCurveEase : static_cast<int32_t>(Ease::Linear);
        h.motions[i].EndValue = 1.0f;
    }
    h.PoisonOutput();
    h.Run();
    for (size_t i = 0; i < 2 * n; ++i) {
        const Row& row = rows[i % n];
        const Easing easing = i < n ? withCurve : EasingFor(static_cast<int32_t>(Ease::Linear));
        SCOPED_TRACE(std::string(i < n ? "curve" : "linear") + " at time " + std::to_string(row.time));
        const float expected = easing.E(static_cast<float>(row.x)) + easing.EndStep() * static_cast<float>(row.c);
        EXPECT_EQ(Bits(h.output[i]), Bits(expected)) << h.output[i] << " vs " << expected;
        EXPECT_EQ(h.motions[i].Core.Status, static_cast<uint8_t>(row.status));
        EXPECT_EQ(h.motions[i].Core.CompletedLoops, row.c);
    }
}

// The key list's safety handle is only consulted for Ease.AnimationCurve: a
// record that carries a dead curve but eases otherwise runs normally.
TEST(MotionClock, CurveIsNotReadForOtherEases) {
    TestCurve curve({Key(0.0f, 0.0f), Key(1.0f, 3.0f)});
    refhost::Host::Instance().InvalidateHandle(curve.safety());
    FloatHarness h("FloatMotionAdapter");
    h.Resize(2);
    for (uint8_t loopType : {kRepeat, kAccumulate}) {
        auto& core = h.motions[loopType == kRepeat ? 0 : 1].Core;
        core = MakeCore(1.0f, 3);
        core.LoopType = loopType;
        core.Time = 1.5;
        core.Ease = static_cast<int32_t>(Ease::OutQuad);
        core.AnimationCurve = curve.Curve();
    }
    h.motions[0].EndValue = h.motions[1].EndValue = 1.0f;
    const Easing easing = EasingFor(static_cast<int32_t>(Ease::OutQuad));
    ASSERT_NO_THROW(h.Run());
    EXPECT_EQ(Bits(h.output[0]), Bits(easing.E(0.5f)));
    EXPECT_EQ(Bits(h.output[1]), Bits(easing.E(0.5f) + 1.0f));
}

}  // namespace
