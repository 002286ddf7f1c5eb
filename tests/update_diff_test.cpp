// The batched update entries against the per-motion reference: named rows of
// records that reach every path of the block loop (the common clock and each
// reason a record leaves it), aborts at every position, and random records of
// all 21 entries, each on many range splits and worker counts. Every row
// compares records, outputs, completed lists and aborts bit for bit, in
// kovrelcore and in kovrelcore_dbg (testing/UpdateDifferential.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "testing/RandomMotions.h"
#include "testing/TypedTestLists.h"
#include "testing/UpdateDifferential.h"

namespace {

using namespace testing_support;
using Kovrel::MotionStatus;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Range splits: one worker with ranges of every small size, ranges that end
// inside a window of prepared blocks and the default, and all workers.
std::vector<refhost::RunOptions> Splits(int32_t count) {
    std::vector<refhost::RunOptions> splits;
    for (int32_t size : {0, 1, 2, 3, 5, 7, 8, 9, 13, 16, 17, 300, 1000}) {
        if (size > count + 1) continue;
        refhost::RunOptions o;
        o.workers = 1;
        o.rangeSize = size;
        splits.push_back(o);
    }
    for (int32_t workers : {3, 0}) {
        refhost::RunOptions o;
        o.workers = workers;
        o.rangeSize = 5;
        splits.push_back(o);
    }
    return splits;
}

// A common record: Once, finite fields, a plain ease, played over a few loops.
template <class Record>
Record Common(SplitMix64& rng) {
    Record r;
    FillRandomBytes(rng, &r, sizeof(r));
    r.Core = MakeCore(rng.Range(0.2f, 2.0f), rng.Int(-1, 4));
    r.Core.Status = static_cast<uint8_t>(rng.Int(1, 3));
    r.Core.Time = rng.Range(-0.5f, 6.0f);
    r.Core.Speed = rng.Range(-1.0f, 2.0f);
    r.Core.TimeKind = static_cast<uint8_t>(rng.Int(0, 2));
    r.Core.Ease = rng.Int(0, 30);
    r.Core.LoopType = static_cast<uint8_t>(Pick<int>(rng, {0, 1, 3}));
    r.Core.Delay = rng.Chance(0.5f) ? 0.0f : rng.Range(-1.0f, 1.0f);
    return r;
}

using FloatKind = entry_kinds::FloatMotionAdapter;
using FloatRecord = FloatKind::Record;

struct Row {
    const char* name;
    int32_t count;
    std::function<void(FloatRecord&, SplitMix64&, int32_t index)> change;  // applied to each record
    std::function<void(DiffSetup&, int32_t count)> setup;                  // may be empty
};

const TestCurve& RowCurve() {
    static const TestCurve curve({Key(0.0f, 0.0f, 0.0f, 2.0f), Key(0.5f, 0.8f), Key(1.0f, 1.0f)}, 2, 1);
    return curve;
}

// Curves of every shape the curve pass meets: no keys, no key record, one
// key, two keys, many keys, steps, weighted handles, NaN and infinite values,
// equal key times, every wrap mode, and a post-wrap that leaves the time
// outside the keys (bisection); some ease by a flat line, so lanes of one
// pass stop their root finding at different steps.
const std::vector<TestCurve>& ShapeCurves() {
    static const std::vector<TestCurve> curves = [] {
        const float inf = std::numeric_limits<float>::infinity();
        const auto weighted = [](Kovrel::Keyframe k, int32_t mode, float in, float out) {
            k.weightedMode = mode;
            k.inWeight = in;
            k.outWeight = out;
            return k;
        };
        std::vector<TestCurve> c;
        c.emplace_back(std::vector<Kovrel::Keyframe>{});
        c.emplace_back(std::vector<Kovrel::Keyframe>{Key(0.3f, 0.7f)});
        c.emplace_back(std::vector<Kovrel::Keyframe>{Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)});
        c.emplace_back(std::vector<Kovrel::Keyframe>{Key(0.0f, 0.0f, 0.0f, 2.0f), Key(0.5f, 0.8f), Key(1.0f, 1.0f)}, 2, 4);
        std::vector<Kovrel::Keyframe> many;
        for (int k = 0; k < 21; ++k) {
            many.push_back(weighted(Key(static_cast<float>(k) * 0.05f, std::sin(static_cast<float>(k)),
                                        std::cos(static_cast<float>(k)), std::cos(static_cast<float>(k) * 0.7f)),
                                    k % 4, 0.3f, 0.5f));
        }
        c.emplace_back(std::move(many), 1, 2);
        c.emplace_back(std::vector<Kovrel::Keyframe>{Key(0.0f, 0.25f, 0.0f, inf), Key(0.6f, 0.5f), Key(1.0f, 1.0f)});
        c.emplace_back(std::vector<Kovrel::Keyframe>{weighted(Key(0.0f, 0.0f), 3, 1.0f, 1.0f),
                                                     weighted(Key(1.0f, 1.0f), 3, 1.0f, 1.0f)});  // steep S
        c.emplace_back(std::vector<Kovrel::Keyframe>{Key(0.0f, 0.0f, 0.0f, 0.5f), Key(0.8f, 1.0f, 0.5f, 0.0f)}, 3, 3);
        c.emplace_back(std::vector<Kovrel::Keyframe>{Key(0.0f, kNaN), Key(0.5f, 1.0f), Key(1.0f, inf)});
        c.emplace_back(std::vector<Kovrel::Keyframe>{Key(0.0f, 0.0f), Key(0.5f, 1.0f), Key(0.5f, 2.0f), Key(1.0f, 0.0f)});
        c.emplace_back(std::vector<Kovrel::Keyframe>{Key(0.2f, 0.0f, 0.0f, -3.0f), Key(0.9f, 1.0f, 4.0f, 0.0f)}, 8, -1);
        return c;
    }();
    return curves;
}

// A record eased by one of the shape curves; curve 0 also appears without
// a key record.
void ShapeCurve(FloatRecord& r, SplitMix64& rng) {
    const std::vector<TestCurve>& curves = ShapeCurves();
    const int32_t pick = rng.Int(0, static_cast<int32_t>(curves.size()));
    r.Core.Ease = static_cast<int32_t>(Kovrel::Ease::AnimationCurve);
    r.Core.AnimationCurve = curves[static_cast<size_t>(pick) % curves.size()].Curve();
    if (pick == static_cast<int32_t>(curves.size())) r.Core.AnimationCurve.Keyframes.listData = nullptr;
    r.Core.LoopType = static_cast<uint8_t>(rng.Int(0, 3));
    r.Core.DelayType = static_cast<uint8_t>(rng.Chance(0.3f) ? 1 : 0);
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"CommonOnly", 67, [](FloatRecord&, SplitMix64&, int32_t) {}, {}},
        {"NaNAndInfiniteFields", 64,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             switch (i % 8) {
                 case 0: r.Core.Time = std::nan(""); break;
                 case 1: r.Core.Time = -HUGE_VAL; break;
                 case 2: r.Core.Speed = kNaN; break;
                 case 3: r.Core.Speed = kInf; break;
                 case 4: r.Core.Duration = kNaN; break;
                 case 5: r.Core.Duration = kInf; break;
                 case 6: r.Core.Delay = rng.Chance(0.5f) ? kNaN : -kInf; break;
                 default: r.Core.Time = 1e308; r.Core.Speed = 1e38f; break;
             }
         }, {}},
        {"DelaysAndNegativeTimes", 40,
         [](FloatRecord& r, SplitMix64& rng, int32_t) {
             r.Core.Delay = rng.Range(-2.0f, 3.0f);
             r.Core.Time = rng.Range(-3.0f, 4.0f);
         }, {}},
        {"EachLoop", 40,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.DelayType = static_cast<uint8_t>(i % 3 == 0 ? 1 : i % 3 == 1 ? 7 : 0);
             r.Core.Delay = rng.Range(0.0f, 1.0f);
         }, {}},
        // The EachLoop lanes' edges: cycles Duration + Delay at and below 0,
        // tiny and overflowing; times at, just off and below multiples of the
        // cycle, -0 and negative; quotients past 2^52 and times past 2^990
        // (those leave the lanes for the scalar remainder).
        {"EachLoopCycles", 96,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.DelayType = 1;
             r.Core.LoopType = static_cast<uint8_t>(rng.Int(0, 3));
             r.Core.Loops = Pick<int32_t>(rng, {-1, 0, 1, 3, 70000});
             r.Core.Delay = Pick<float>(rng, {0.25f, 0.0f, -0.0f, -0.5f, 0.1f, 1e-30f, 3e38f});
             switch (i % 6) {
                 case 0: r.Core.Delay = -r.Core.Duration; break;                    // cycle 0
                 case 1: r.Core.Delay = -r.Core.Duration * rng.Range(0.5f, 2.0f); break;  // cycle near or below 0
                 case 2: r.Core.Duration = Pick<float>(rng, {1e-45f, 1e-38f, 3e38f}); break;
                 default: break;
             }
             const double cycle = static_cast<double>(r.Core.Duration + r.Core.Delay);
             const double k = rng.Int(0, 9);
             r.Core.Time = Pick<double>(rng, {k * cycle, std::nextafter(k * cycle, 0.0), std::nextafter(k * cycle, 1e9),
                                              -0.0, -rng.Range(0.0f, 2.0f), 0x1p52 * cycle, 0x1p991, 1e15,
                                              cycle * 0.5});
             if (i % 2 == 0) r.Core.Speed = 0.0f;  // the new time is the time above (or +0 for -0)
         }, {}},
        // Long ranges of random eases (and the identities), a few records
        // off the lanes: each window's eases run grouped, several lane
        // passes per ease, with partial last passes.
        {"ManyEasesPerWindow", 1500,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.Ease = rng.Chance(0.05f) ? Pick<int32_t>(rng, {-1, 31, 32, 1000}) : rng.Int(0, 30);
             r.Core.DelayType = static_cast<uint8_t>(rng.Chance(0.5f) ? 1 : 0);
             r.Core.LoopType = static_cast<uint8_t>(rng.Int(0, 3));
             if (r.Core.Ease == static_cast<int32_t>(Kovrel::Ease::AnimationCurve)) {
                 r.Core.AnimationCurve = RowCurve().Curve();
             }
             if (i % 37 == 0) r.Core.Duration = 0.0f;
         }, {}},
        // Blocks mostly of one ease: one pass over the block, the other
        // lanes grouped.
        {"MostlyOneEasePerBlock", 700,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.Ease = rng.Chance(0.7f) ? static_cast<int32_t>(i / 64 % 2 == 0 ? Kovrel::Ease::OutQuad
                                                                                   : Kovrel::Ease::InOutElastic)
                                            : rng.Int(0, 30);
         }, {}},
        // Blocks of common records where one start or end value is not
        // finite: that record (and only it) takes the per-index path.
        {"NonFiniteValues", 64,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             if (i % 11 != 3) return;
             const float bad = Pick<float>(rng, {kNaN, kInf, -kInf});
             (i % 2 == 0 ? r.StartValue : r.EndValue) = bad;
         }, {}},
        {"Curves", 40,
         [](FloatRecord& r, SplitMix64&, int32_t i) {
             if (i % 2 == 0) r.Core.Ease = static_cast<int32_t>(Kovrel::Ease::AnimationCurve);
             r.Core.AnimationCurve = RowCurve().Curve();
         }, {}},
        // Curves through every lane case of the clock (Once, EachLoop,
        // instant) and every loop type, with loop ends and completion.
        {"CurvesInEveryClockCase", 96,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.Ease = static_cast<int32_t>(Kovrel::Ease::AnimationCurve);
             r.Core.AnimationCurve = RowCurve().Curve();
             r.Core.LoopType = static_cast<uint8_t>(i % 4);
             r.Core.DelayType = static_cast<uint8_t>(i / 4 % 2);
             r.Core.Delay = rng.Chance(0.5f) ? 0.0f : rng.Range(0.0f, 1.0f);
             if (i % 5 == 0) r.Core.Duration = 0.0f;
             if (i % 7 == 0) r.Core.Speed = 0.0f;
         }, {}},
        {"Accumulate", 40,
         [](FloatRecord& r, SplitMix64&, int32_t i) {
             r.Core.LoopType = static_cast<uint8_t>(Kovrel::LoopType::Accumulate);
             if (i % 3 == 0) {
                 r.Core.Ease = static_cast<int32_t>(Kovrel::Ease::AnimationCurve);
                 r.Core.AnimationCurve = RowCurve().Curve();
             }
         }, {}},
        {"UnknownBytes", 48,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             switch (i % 6) {
                 case 0: r.Core.TimeKind = static_cast<uint8_t>(rng.Int(3, 255)); break;
                 case 1: r.Core.LoopType = static_cast<uint8_t>(rng.Int(4, 255)); break;
                 case 2: r.Core.Ease = Pick<int32_t>(rng, {-1, 32, 1000, std::numeric_limits<int32_t>::min()}); break;
                 case 3: r.Core.Status = static_cast<uint8_t>(rng.Int(7, 255)); break;
                 case 4: r.Core.SkipUpdate = static_cast<uint8_t>(rng.Int(0, 127) * 2); break;
                 default: r.Core.KeepAfterCompletion = static_cast<uint8_t>(rng.Int(2, 255)); break;
             }
         }, {}},
        {"ZeroAndNegativeDurations", 40,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.Duration = Pick<float>(rng, {0.0f, -0.0f, -1.0f, -kInf, 1e-45f, 1e-30f});
             if (i % 2 == 0) r.Core.DelayType = 1;
         }, {}},
        {"HugeTimesAndLoopCounts", 40,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.Time = Pick<double>(rng, {70000.5, 2147483648.0, -2147483649.0, 1e300, 65536.25});
             r.Core.Loops = Pick<int32_t>(rng, {-1, 0, 65537, std::numeric_limits<int32_t>::max(),
                                                std::numeric_limits<int32_t>::min()});
             if (i % 4 == 0) r.Core.Duration = 1e-20f;
         }, {}},
        {"ExactLoopBoundaries", 64,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             // Time lands exactly on the delay's end or a loop's end: s == 0,
             // p == 1 parity, completion at exactly Loops x Duration.
             r.Core.Speed = 0.0f;
             r.Core.Duration = Pick<float>(rng, {0.25f, 0.5f, 1.0f, 2.0f});
             r.Core.Delay = Pick<float>(rng, {0.0f, 0.5f, -0.25f});
             r.Core.Loops = rng.Int(-1, 4);
             r.Core.Time = static_cast<double>(r.Core.Delay) + static_cast<double>(r.Core.Duration) * (i % 5);
             r.Core.LoopType = static_cast<uint8_t>(i % 4);
         }, {}},
        {"MixedStatuses", 61,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.Status = static_cast<uint8_t>(i % 9);
             r.Core.KeepAfterCompletion = static_cast<uint8_t>(rng.Chance(0.5f) ? 1 : 0);
             r.Core.SkipUpdate = static_cast<uint8_t>(rng.Chance(0.2f) ? 1 : 0);
         }, {}},
        {"ShortOutput", 45, [](FloatRecord&, SplitMix64&, int32_t) {},
         [](DiffSetup& s, int32_t count) { s.outputLength = count - 11; }},
        {"WritableRangeNarrowerThanTheArray", 45, [](FloatRecord&, SplitMix64&, int32_t) {},
         [](DiffSetup& s, int32_t count) {
             s.options.restrictOutput = false;
             s.outputMaxIndex = count - 20;
         }},
        {"OutputDenied", 30, [](FloatRecord&, SplitMix64&, int32_t) {},
         [](DiffSetup& s, int32_t) { s.brokenOutputHandle = true; }},
        {"FullCompletedList", 50,
         [](FloatRecord& r, SplitMix64&, int32_t i) {
             if (i % 3 == 0) r.Core.Status = static_cast<uint8_t>(i % 2 == 0 ? 4 : 5);
         },
         [](DiffSetup& s, int32_t) { s.listCapacity = 9; }},
        {"ListDenied", 30,
         [](FloatRecord& r, SplitMix64&, int32_t i) {
             if (i == 17) r.Core.Status = static_cast<uint8_t>(MotionStatus::Stopped);
         },
         [](DiffSetup& s, int32_t) { s.brokenListHandle = true; }},
        {"BrokenCurveList", 30,
         [](FloatRecord& r, SplitMix64&, int32_t i) {
             if (i == 21) {
                 r.Core.Ease = static_cast<int32_t>(Kovrel::Ease::AnimationCurve);
                 r.Core.AnimationCurve = RowCurve().Curve();
                 r.Core.AnimationCurve.Keyframes.safety = DiffHandles::Get().broken;
             }
         }, {}},
        // Curves of every loop type among plain eases, in blocks that wait in
        // a window; the curve at 43 (lane 3 of its block, Accumulate: the
        // check of curve(1) fails) aborts after the curves before it in its
        // block were committed and leaves its Core without the new Status.
        {"BrokenCurveAmongCurves", 70,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             r.Core.LoopType = static_cast<uint8_t>(i % 4);
             r.Core.Ease = i % 3 == 0 || i == 43 ? static_cast<int32_t>(Kovrel::Ease::AnimationCurve) : rng.Int(0, 30);
             r.Core.AnimationCurve = RowCurve().Curve();
             if (i == 43) {
                 r.Core.LoopType = static_cast<uint8_t>(Kovrel::LoopType::Accumulate);
                 r.Core.Status = static_cast<uint8_t>(MotionStatus::Pending);
                 r.Core.Time = 1.5;
                 r.Core.AnimationCurve.Keyframes.safety = DiffHandles::Get().broken;
             }
         }, {}},
        // Windows of mostly curves (more than eight curve lanes per window,
        // several lane passes, partial last passes) of every shape and loop
        // type, Accumulate (curve(1) as a lane of its own) and Invert
        // included, among plain eases.
        {"CurvesOfEveryShape", 400,
         [](FloatRecord& r, SplitMix64& rng, int32_t) {
             if (rng.Chance(0.85f)) ShapeCurve(r, rng);
             r.Core.Loops = Pick<int32_t>(rng, {-1, 1, 3, 6});
         }, {}},
        {"AccumulateAndInvertCurves", 120,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             ShapeCurve(r, rng);
             r.Core.LoopType = static_cast<uint8_t>(i % 2 == 0 ? Kovrel::LoopType::Accumulate : Kovrel::LoopType::Invert);
             r.Core.Loops = -1;
             r.Core.Time = rng.Range(0.0f, 9.0f);
         }, {}},
        // A denied curve in the middle of a block and a window of curves
        // that the curve pass evaluates: the curves before it are committed,
        // it aborts in its own check, nothing after it is touched.
        {"DeniedCurveInAWindowOfCurves", 150,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             ShapeCurve(r, rng);
             if (i == 93) r.Core.AnimationCurve.Keyframes.safety = DiffHandles::Get().broken;
         }, {}},
        // Read denied, write allowed: the inline write check passes and the
        // read check asks the host, which aborts.
        {"ReadDeniedCurveAmongCurves", 100,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             ShapeCurve(r, rng);
             if (i == 61) r.Core.AnimationCurve.Keyframes.safety.version |= Kovrel::kSafetyReadDenied;
         }, {}},
        // Curves whose checks fail inline but that the host allows: they
        // keep the commit's evaluation with its host calls, among curves
        // of the pass, in one block and window.
        {"DeniedCurvesTheHostAllows", 150,
         [](FloatRecord& r, SplitMix64& rng, int32_t i) {
             ShapeCurve(r, rng);
             if (i % 7 == 2) r.Core.AnimationCurve.Keyframes.safety = DiffHandles::Get().broken;
             if (i % 11 == 4) r.Core.AnimationCurve.Keyframes.safety.version |= Kovrel::kSafetyWriteDenied;
         },
         [](DiffSetup& s, int32_t) { s.allowDenied = true; }},
    };
    return rows;
}

class UpdateDifferential : public ::testing::TestWithParam<size_t> {};

TEST_P(UpdateDifferential, FloatEntryMatchesThePerMotionReference) {
    const Row& row = Rows()[GetParam()];
    SplitMix64 rng(0xD1FF + GetParam());
    std::vector<FloatRecord> records;
    for (int32_t i = 0; i < row.count; ++i) {
        FloatRecord r = Common<FloatRecord>(rng);
        row.change(r, rng, i);
        records.push_back(r);
    }
    for (const refhost::RunOptions& split : Splits(row.count)) {
        DiffSetup setup;
        setup.options = split;
        if (row.setup) row.setup(setup, row.count);
        EXPECT_EQ(UpdateDifferences<FloatKind>(records, setup), "")
            << row.name << ", workers " << split.workers << ", range size " << split.rangeSize;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdateDifferential, ::testing::Range<size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& row) { return Rows()[row.param].name; });

// Every record count from 0 to 20 with every range size: the block loop's
// partial blocks and ranges that start and end anywhere in a block.
TEST(UpdateDifferentialRanges, EveryCountAndRangeSize) {
    SplitMix64 rng(0x5111CE);
    for (int32_t count = 0; count <= 20; ++count) {
        std::vector<FloatRecord> records;
        for (int32_t i = 0; i < count; ++i) {
            FloatRecord r = Common<FloatRecord>(rng);
            if (rng.Chance(0.25f)) r.Core.Status = static_cast<uint8_t>(rng.Int(0, 6));
            if (rng.Chance(0.1f)) r.Core.DelayType = 1;
            records.push_back(r);
        }
        for (int32_t size = 1; size <= count + 1; ++size) {
            DiffSetup setup;
            setup.options.workers = 1;
            setup.options.rangeSize = size;
            EXPECT_EQ(UpdateDifferences<FloatKind>(records, setup), "") << count << " records, range size " << size;
        }
    }
}

// A shake whose seed and time fold to zero takes the generator's substitute
// seed: with every hash zero, every shake of the run does, wherever it lies
// in a block, among records that are released or left alone.
TEST(UpdateDifferentialShake, EveryHashZero) {
    using Kind = entry_kinds::Vector3ShakeMotionAdapter;
    struct ZeroHash {
        ZeroHash() {
            refhost::Host::Instance().SetHashFunction([](const void*, int32_t, int32_t, int32_t, Kovrel::Hash128* h) {
                h->u64_0 = 0;
                h->u64_1 = 0;
            });
        }
        ~ZeroHash() { refhost::Host::Instance().SetHashFunction(nullptr); }
    } zeroHash;
    SplitMix64 rng(0x5EED);
    for (int32_t first = 0; first < 12; ++first) {
        std::vector<Kind::Record> records;
        for (int32_t i = 0; i < 20; ++i) {
            Kind::Record r = Common<Kind::Record>(rng);
            r.Options.Frequency = 10;
            r.Options.DampingRatio = 0.5f;
            if (i < first) r.Core.Status = static_cast<uint8_t>(i % 2 == 0 ? 0 : 5);
            records.push_back(r);
        }
        for (int32_t size : {0, 3, 8}) {
            DiffSetup setup;
            setup.options.workers = 1;
            setup.options.rangeSize = size;
            EXPECT_EQ(UpdateDifferences<Kind>(records, setup), "") << "first shake " << first << ", range size " << size;
        }
    }
}

// The shake's host hash calls come from the commit of the block path: the
// same appends, with the same bytes, in the same order as the per-motion
// update makes them, among records that take Execute or are left alone.
TEST(UpdateDifferentialShake, HashCallsInIndexOrder) {
    using Kind = entry_kinds::Vector2ShakeMotionAdapter;
    static const refhost::UpdateEntry core = UpdateEntryOf<Kind>("kovrelcore", "Kovrel_MotionUpdateJob_");
    static const refhost::UpdateEntry reference =
        UpdateEntryOf<Kind>("kovrelreference", "KovrelReference_MotionUpdateJob_");
    SplitMix64 rng(0x4A54);
    std::vector<Kind::Record> records;
    for (int32_t i = 0; i < 200; ++i) {  // mostly full blocks of common records
        Kind::Record r = Common<Kind::Record>(rng);
        r.Options.Frequency = rng.Int(1, 12);
        r.Options.DampingRatio = rng.Unit();
        r.Options.RandomSeed = static_cast<uint32_t>(rng.Next());
        if (rng.Chance(0.03f)) r.Core.Status = static_cast<uint8_t>(rng.Int(0, 6));
        if (rng.Chance(0.03f)) r.Core.Duration = 0.0f;
        if (rng.Chance(0.03f)) r.Core.DelayType = 1;
        records.push_back(r);
    }
    auto& host = refhost::Host::Instance();
    const auto appends = [&](refhost::UpdateEntry entry) {
        DiffSetup setup;
        setup.options.workers = 1;
        host.ClearHashAppends();
        host.RecordHashAppends(true);
        RunUpdateEntry<Kind>(entry, records, setup);
        host.RecordHashAppends(false);
        return host.HashAppends();
    };
    const std::vector<refhost::HashAppend> got = appends(core);
    const std::vector<refhost::HashAppend> want = appends(reference);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GT(got.size(), 0u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].bytes, want[i].bytes) << "append " << i;
        EXPECT_EQ(got[i].count, want[i].count) << "append " << i;
        EXPECT_EQ(got[i].elementSize, want[i].elementSize) << "append " << i;
    }
}

// Random records (every status, clock case, NaN payloads, curves, options)
// for each of the 21 entries.
template <class K>
class UpdateDifferentialRandom : public ::testing::Test {};
TYPED_TEST_SUITE(UpdateDifferentialRandom, AllEntryKinds, EntryKindNames);

TYPED_TEST(UpdateDifferentialRandom, MatchesThePerMotionReference) {
    using K = TypeParam;
    constexpr bool kString = IsFixedString<typename K::Value>::value;
    SplitMix64 rng(0xAB5 + std::string(K::kAdapter).size());
    const std::vector<TestCurve> curves = MakeCurves(rng);
    const int32_t count = kString ? 40 : 300;
    for (int round = 0; round < 3; ++round) {
        std::vector<typename K::Record> records;
        for (int32_t i = 0; i < count; ++i) records.push_back(RandomRecord<K>(rng, curves));
        DiffSetup setup;
        setup.deltaTime[0] = rng.Range(-0.2f, 0.5f);
        setup.deltaTime[1] = rng.Range(0.0f, 1.0f);
        setup.deltaTime[2] = round == 2 ? std::nan("") : 0.01;
        for (const refhost::RunOptions& split : Splits(count)) {
            setup.options = split;
            EXPECT_EQ(UpdateDifferences<K>(records, setup), "")
                << "round " << round << ", workers " << split.workers << ", range size " << split.rangeSize;
        }
    }
}

}  // namespace
