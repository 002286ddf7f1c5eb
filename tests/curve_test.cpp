// The animation curve through the standalone entry
// Kovrel_NativeAnimationCurveHelper_Evaluate of kovrelcore (and kovrelcore_dbg
// for the bit-for-bit comparison), and through a float motion whose Ease is
// the curve.
//
// Keys are copied to the end of a page followed by an inaccessible page, so a
// read past the last key faults in every build; the tests for curves with
// fewer than two keys also place them at the start of a page preceded by one.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Collections/NativeAnimationCurve.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"
#include "testing/TestCurve.h"
#include "testing/CoreEntries.h"
#include "testing/PublicEntries.h"

namespace {

using Kovrel::Keyframe;
using CurveFn = testing_support::CurveEntryFn;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();  // 0x7FC00000
// Every NaN the segment evaluation gives, whatever NaNs went in.
constexpr uint32_t kDefaultNaNBits = 0xFFC00000u;

using testing_support::Bits;

Keyframe Key(float time, float value, float inTangent = 0.0f, float outTangent = 0.0f, int32_t weightedMode = 0,
             float inWeight = 0.0f, float outWeight = 0.0f) {
    Keyframe k;
    std::memset(&k, 0, sizeof(k));
    k.time = time;
    k.value = value;
    k.inTangent = inTangent;
    k.outTangent = outTangent;
    k.hostField = 0x5A5A5A5A;  // never read
    k.weightedMode = weightedMode;
    k.inWeight = inWeight;
    k.outWeight = outWeight;
    return k;
}

// Three pages: inaccessible, readable, inaccessible. Keys go flush against
// the upper guard (AtEnd) or the lower one (AtStart).
class GuardedKeys {
public:
    GuardedKeys() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        base_ = static_cast<uint8_t*>(p);
        mprotect(base_, page_, PROT_NONE);
        mprotect(base_ + 2 * page_, page_, PROT_NONE);
    }
    ~GuardedKeys() { munmap(base_, 3 * page_); }
    GuardedKeys(const GuardedKeys&) = delete;
    GuardedKeys& operator=(const GuardedKeys&) = delete;

    size_t Capacity() const { return page_ / sizeof(Keyframe); }

    const Keyframe* AtEnd(const std::vector<Keyframe>& keys) {
        Keyframe* p = reinterpret_cast<Keyframe*>(base_ + 2 * page_) - keys.size();
        Fill(p, keys);
        return p;
    }
    const Keyframe* AtStart(const std::vector<Keyframe>& keys) {
        Keyframe* p = reinterpret_cast<Keyframe*>(base_ + page_);
        Fill(p, keys);
        return p;
    }

private:
    void Fill(Keyframe* p, const std::vector<Keyframe>& keys) {
        std::memset(base_ + page_, 0xCD, page_);
        if (!keys.empty()) std::memcpy(static_cast<void*>(p), keys.data(), keys.size() * sizeof(Keyframe));
    }
    size_t page_ = 0;
    uint8_t* base_ = nullptr;
};

class CurveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        evaluate_ = refhost::Deliverable::Load("kovrelcore").Entry<CurveFn>("Kovrel_NativeAnimationCurveHelper_Evaluate");
        guarded_ = new GuardedKeys();
    }
    static void TearDownTestSuite() {
        delete guarded_;
        guarded_ = nullptr;
    }

    static float Eval(const std::vector<Keyframe>& keys, int32_t pre, int32_t post, float time) {
        return evaluate_(guarded_->AtEnd(keys), static_cast<int32_t>(keys.size()), pre, post, time);
    }
    static float Eval(const std::vector<Keyframe>& keys, float time) { return Eval(keys, 0, 0, time); }

    // (0, 0) to (1, 1), flat tangents: 3u^2 - 2u^3 with u = time.
    static std::vector<Keyframe> Smooth() { return {Key(0.0f, 0.0f), Key(1.0f, 1.0f)}; }
    // (0, 0) to (1, 1), tangents 1: the line value = time.
    static std::vector<Keyframe> Line() { return {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)}; }

    static inline CurveFn evaluate_ = nullptr;
    static inline GuardedKeys* guarded_ = nullptr;
};

// Bisection toward an end of [0, 1] stops 2^-20 from it.
const float kNearZeroU = std::ldexp(1.0f, -20);
// 3u^2 - 2u^3 at u = 2^-20.
const float kSmoothNearZero = 3.0f * kNearZeroU * kNearZeroU - 2.0f * kNearZeroU * kNearZeroU * kNearZeroU;

struct ExactRow {
    float time;
    int32_t pre;
    int32_t post;
    float expected;
};

TEST_F(CurveTest, SmoothCurveInsideTheKeysIsExact) {
    const ExactRow rows[] = {
        {0.0f, 0, 0, 0.0f},        {0.25f, 0, 0, 0.15625f}, {0.5f, 0, 0, 0.5f},
        {0.75f, 0, 0, 0.84375f},   {1.0f, 0, 0, 1.0f},
    };
    for (const ExactRow& r : rows) {
        EXPECT_EQ(Bits(Eval(Smooth(), r.pre, r.post, r.time)), Bits(r.expected)) << "time " << r.time;
    }
}

// Times outside the keys under every mode value on the smooth curve.
TEST_F(CurveTest, WrapModesOnTheSmoothCurve) {
    const ExactRow rows[] = {
        // after the last key
        {1.5f, 0, 0, 1.0f},  // clamp to the last key
        {1.5f, 0, 8, 1.0f},
        {1.5f, 0, 1, 0.0f},  // mode 1 sends a late time to 0
        {2.0f, 0, 2, 0.0f},  // loop: 2 rem 1 = 0
        {1.5f, 0, 3, 1.0f},  // unchanged: last segment, u = 1 - 2^-20, rounds to 1
        {1.5f, 0, 5, 1.0f},
        {1.5f, 0, 6, 1.0f},
        {1.5f, 0, 7, 1.0f},
        {1.5f, 0, 9, 1.0f},
        {1.5f, 0, -1, 1.0f},
        {1.5f, 0, INT32_MIN, 1.0f},
        // before 0
        {-0.5f, 0, 0, 0.0f},
        {-0.5f, 1, 0, 0.0f},
        {-0.5f, 8, 0, 0.0f},
        {-0.3f, 2, 0, kSmoothNearZero},  // loop keeps -0.3: bisection ends at u = 2^-20
        {-1.0f, 2, 0, 0.0f},             // |-1| is not below |1|: remainder 0
        {-0.5f, 3, 0, kSmoothNearZero},  // unchanged
        {-0.5f, 5, 0, kSmoothNearZero},
        {-0.5f, 7, 0, kSmoothNearZero},
        {-0.5f, 9, 0, kSmoothNearZero},
        {-0.5f, -1, 0, kSmoothNearZero},
        {-0.5f, 4, 0, 0.5f},             // ping-pong: -0.5 -> 0.5
    };
    for (const ExactRow& r : rows) {
        EXPECT_EQ(Bits(Eval(Smooth(), r.pre, r.post, r.time)), Bits(r.expected))
            << "time " << r.time << " pre " << r.pre << " post " << r.post;
    }
    EXPECT_NEAR(kSmoothNearZero, 2.7e-12f, 0.05e-12f);
}

// On the line (value = time) an unchanged time and a clamped one differ, so
// every mode value shows which rule it took.
TEST_F(CurveTest, EveryModeValueOnTheLine) {
    const float nearOne = 1.0f - kNearZeroU;
    struct Row {
        int32_t mode;
        float late;   // post-wrap of time 1.25
        float early;  // pre-wrap of time -0.25
    };
    const Row rows[] = {
        {0, 1.0f, 0.0f},      {1, 0.0f, 0.0f},      {2, 0.25f, kNearZeroU}, {3, nearOne, kNearZeroU},
        {4, 0.75f, 0.25f},    {5, nearOne, kNearZeroU}, {6, nearOne, kNearZeroU}, {7, nearOne, kNearZeroU},
        {8, 1.0f, 0.0f},      {9, nearOne, kNearZeroU}, {16, nearOne, kNearZeroU}, {-1, nearOne, kNearZeroU},
        {-8, nearOne, kNearZeroU},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(Eval(Line(), 0, r.mode, 1.25f), r.late, 2e-7f) << "post mode " << r.mode;
        EXPECT_NEAR(Eval(Line(), r.mode, 0, -0.25f), r.early, 2e-7f) << "pre mode " << r.mode;
    }
    // The clamped ends are exact.
    EXPECT_EQ(Bits(Eval(Line(), 0, 0, 1.25f)), Bits(1.0f));
    EXPECT_EQ(Bits(Eval(Line(), 0, 0, -0.25f)), Bits(0.0f));
}

// A wrapped time evaluates exactly like the same time passed in unwrapped.
struct WrapRow {
    const char* name;
    float time;
    int32_t pre;
    int32_t post;
    float wrapped;
    float about;  // the curve's value there, roughly
};

TEST_F(CurveTest, LoopAndPingPongGiveTheirWrappedTimes) {
    const WrapRow rows[] = {
        {"loop 1.3", 1.3f, 0, 2, 0.29999995f, 0.216f},
        {"ping-pong 1.3", 1.3f, 0, 4, 0.70000005f, 0.784f},
        {"ping-pong -0.3", -0.3f, 4, 0, 0.29999995f, 0.216f},
        {"loop 1000.25", 1000.25f, 0, 2, 0.25f, 0.15625f},
        {"ping-pong 3.25", 3.25f, 0, 4, 0.75f, 0.84375f},
        {"ping-pong -2.25", -2.25f, 4, 0, 0.25f, 0.15625f},
    };
    static_assert(1.3f - 1.0f == 0.29999995f && 1.0f - (1.3f - 1.0f) == 0.70000005f);
    for (const WrapRow& r : rows) {
        const float value = Eval(Smooth(), r.pre, r.post, r.time);
        EXPECT_EQ(Bits(value), Bits(Eval(Smooth(), r.wrapped))) << r.name;
        EXPECT_NEAR(value, r.about, 1e-5f) << r.name;
    }
}

// The loop remainder is 64-bit: time - trunc(time / last) * last, the product
// rounded to double, then the difference rounded to float. For 1e10 over 0.3
// that differs from the exact remainder.
TEST_F(CurveTest, LoopRemainderIsWorkedOutInDoubles) {
    const float last = 0.3f;
    const float time = 1e10f;
    const double q = std::trunc(static_cast<double>(time) / static_cast<double>(last));
    const float wrapped = static_cast<float>(static_cast<double>(time) - q * static_cast<double>(last));
    ASSERT_NE(Bits(wrapped), Bits(std::fmod(time, last)));  // the row has teeth
    const std::vector<Keyframe> keys = {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(last, last, 1.0f, 1.0f)};
    EXPECT_EQ(Bits(Eval(keys, 0, 2, time)), Bits(Eval(keys, 0, 0, wrapped)));
}

// The wrapping tests time against 0, not the first key, and the loop and
// ping-pong rules do not add the first key's time back.
TEST_F(CurveTest, FirstKeyAwayFromZero) {
    const std::vector<Keyframe> late = {Key(0.2f, 0.0f), Key(1.0f, 1.0f)};
    const float atStart = Eval(late, 0.1f);  // not wrapped, below the first key
    EXPECT_NEAR(atStart, 3.0f * kNearZeroU * kNearZeroU, 1e-13f);
    EXPECT_GT(atStart, 0.0f);
    // loop: 1.3 rem 1 - 0.2, about 0.1: below the first key again
    EXPECT_EQ(Bits(Eval(late, 0, 2, 1.3f)), Bits(atStart));
    // ping-pong over the span 0.8: 1.3 -> 0.8 - |1.3 - 0.8| = 0.3
    EXPECT_NEAR(Eval(late, 0, 4, 1.3f), Eval(late, 0.3f), 1e-6f);

    // A first key below 0: times in (first, 0) are still pre-wrapped.
    const std::vector<Keyframe> line = {Key(-1.0f, -1.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)};
    EXPECT_EQ(Bits(Eval(line, 0, 0, -0.5f)), Bits(Eval(line, 0.0f)));               // clamp to 0
    EXPECT_EQ(Bits(Eval(line, 2, 0, -0.3f)), Bits(Eval(line, -0.3f - (-1.0f))));  // -0.3 - first
    EXPECT_NEAR(Eval(line, 2, 0, -0.3f), 0.7f, 1e-6f);
}

// Keys at 0, 0.5 and 1; the first segment is a step holding 0, the second
// runs from 0.5 (value 0.5) up: the value tells the pair.
TEST_F(CurveTest, SearchPicksTheKeyPair) {
    const std::vector<Keyframe> keys = {Key(0.0f, 0.0f, 0.0f, kInf), Key(0.5f, 0.5f, 0.0f, 1.0f),
                                        Key(1.0f, 1.0f, 1.0f, 0.0f)};
    EXPECT_EQ(Bits(Eval(keys, 0.0f)), Bits(0.0f));         // key 0 -> pair (0, 1)
    EXPECT_EQ(Bits(Eval(keys, 0.5f)), Bits(0.0f));         // key 1 -> pair (0, 1)
    EXPECT_NEAR(Eval(keys, 0.50000006f), 0.5f, 1e-6f);     // insertion 2 -> pair (1, 2)
    EXPECT_GT(Eval(keys, 0.50000006f), 0.5f);
    EXPECT_NEAR(Eval(keys, 1.0f), 1.0f, 1e-6f);            // key 2 -> pair (1, 2)
    EXPECT_NEAR(Eval(keys, 0, 3, 1.5f), 1.0f, 1e-6f);      // past the end -> pair (1, 2)
    EXPECT_EQ(Bits(Eval(keys, 3, 0, -0.5f)), Bits(0.0f));  // before key 0 -> pair (0, 1)
}

// 0 equals -0 and NaN equals NaN in the search.
TEST_F(CurveTest, SearchComparesZerosAndNaNs) {
    // Both segments are steps: (0, 1) holds 5, (1, 2) holds 9.
    const std::vector<Keyframe> zeros = {Key(-1.0f, 5.0f, 0.0f, kInf), Key(-0.0f, 9.0f, 0.0f, kInf),
                                         Key(1.0f, 13.0f)};
    EXPECT_EQ(Bits(Eval(zeros, 0.0f)), Bits(5.0f));   // found key 1 (-0): pair (0, 1)
    EXPECT_EQ(Bits(Eval(zeros, -0.0f)), Bits(5.0f));
    EXPECT_EQ(Bits(Eval(zeros, 0.25f)), Bits(9.0f));

    // A NaN key time: the halving meets it first and a NaN time finds it
    // (pair (1, 2), whose NaN end time makes the value NaN); without it the
    // NaN time falls below every key and holds key 0's value.
    const std::vector<Keyframe> withNaN = {Key(0.0f, 7.0f, 0.0f, kInf), Key(0.5f, 0.5f), Key(kNaN, 1.0f),
                                           Key(1.0f, 1.0f)};
    EXPECT_EQ(Bits(Eval(withNaN, kNaN)), kDefaultNaNBits);
    const std::vector<Keyframe> withoutNaN = {Key(0.0f, 7.0f, 0.0f, kInf), Key(0.5f, 0.5f), Key(0.75f, 1.0f),
                                              Key(1.0f, 1.0f)};
    EXPECT_EQ(Bits(Eval(withoutNaN, kNaN)), Bits(7.0f));
}

TEST_F(CurveTest, InfiniteTangentsMakeSteps) {
    const std::vector<Keyframe> keys = {Key(0.0f, 0.0f, 0.0f, kInf), Key(0.5f, 1.0f, kInf, kInf),
                                        Key(1.0f, 2.0f, kInf, 0.0f)};
    const ExactRow rows[] = {
        {0.0f, 0, 0, 0.0f}, {0.25f, 0, 0, 0.0f}, {0.5f, 0, 0, 0.0f}, {0.50000006f, 0, 0, 1.0f},
        {0.75f, 0, 0, 1.0f}, {1.0f, 0, 0, 1.0f}, {1.2f, 0, 0, 1.0f},
    };
    for (const ExactRow& r : rows) EXPECT_EQ(Bits(Eval(keys, r.time)), Bits(r.expected)) << "time " << r.time;

    // -inf and NaN tangents, on either side, are steps too; the far key's
    // other tangent does not matter.
    const float steps[][2] = {{-kInf, 0.0f}, {kNaN, 0.0f}, {0.0f, -kInf}, {0.0f, kNaN}, {0.0f, kInf}};
    for (const auto& s : steps) {
        const std::vector<Keyframe> k = {Key(0.0f, 3.0f, kNaN, s[0]), Key(1.0f, 4.0f, s[1], kNaN)};
        EXPECT_EQ(Bits(Eval(k, 0.6f)), Bits(3.0f)) << s[0] << " " << s[1];
        EXPECT_EQ(Bits(Eval(k, 1.0f)), Bits(3.0f)) << s[0] << " " << s[1];
    }
}

TEST_F(CurveTest, DuplicateKeyTimesGiveNaNAtThatTime) {
    const std::vector<Keyframe> keys = {Key(0.0f, 0.0f), Key(0.5f, 0.5f), Key(0.5f, 0.5f), Key(1.0f, 1.0f)};
    EXPECT_EQ(Bits(Eval(keys, 0.5f)), kDefaultNaNBits);  // key 2 found: pair (1, 2) with dt = 0
    EXPECT_EQ(Bits(Eval(keys, 0.4f)), Bits(Eval({Key(0.0f, 0.0f), Key(0.5f, 0.5f)}, 0.4f)));
    EXPECT_EQ(Bits(Eval(keys, 0.6f)), Bits(Eval({Key(0.5f, 0.5f), Key(1.0f, 1.0f)}, 0.6f)));
    EXPECT_NEAR(Eval(keys, 0.4f), 0.448f, 1e-6f);
}

TEST_F(CurveTest, NaNTime) {
    for (int32_t mode : {0, 1, 2, 4, 8}) {
        EXPECT_EQ(Bits(Eval(Smooth(), mode, mode, kNaN)), kDefaultNaNBits) << mode;
    }
    const std::vector<Keyframe> step = {Key(0.0f, 0.25f, 0.0f, kInf), Key(1.0f, 1.0f)};
    EXPECT_EQ(Bits(Eval(step, kNaN)), Bits(0.25f));
}

// A computed NaN is always the default NaN; a step hands the key's own value
// on untouched, payload and all.
TEST_F(CurveTest, NaNResultBits) {
    const float payload = std::bit_cast<float>(0x7FC01234u);
    const float negativePayload = std::bit_cast<float>(0xFFC04321u);
    const std::vector<Keyframe> smooth = {Key(0.0f, payload), Key(1.0f, negativePayload)};
    for (float t : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(Bits(Eval(smooth, t)), kDefaultNaNBits) << t;
    EXPECT_EQ(Bits(Eval(Smooth(), payload)), kDefaultNaNBits);
    const std::vector<Keyframe> step = {Key(0.0f, payload, 0.0f, kInf), Key(1.0f, 1.0f)};
    EXPECT_EQ(Bits(Eval(step, 0.5f)), 0x7FC01234u);
}

TEST_F(CurveTest, Weights) {
    // weightedMode 1 on the first key does not select its out-weight.
    const std::vector<Keyframe> mode1 = {Key(0.0f, 0.0f, 0.0f, 0.0f, 1, 0.0f, 0.9f), Key(1.0f, 1.0f)};
    const std::vector<Keyframe> mode0 = {Key(0.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.9f), Key(1.0f, 1.0f)};
    const std::vector<Keyframe> modeNeg = {Key(0.0f, 0.0f, 0.0f, 0.0f, -3, 0.0f, 0.9f), Key(1.0f, 1.0f)};
    const std::vector<Keyframe> mode2 = {Key(0.0f, 0.0f, 0.0f, 0.0f, 2, 0.0f, 0.9f), Key(1.0f, 1.0f)};
    for (float t : {0.1f, 0.25f, 0.5f, 0.8f}) {
        EXPECT_EQ(Bits(Eval(mode1, t)), Bits(Eval(Smooth(), t))) << t;
        EXPECT_EQ(Bits(Eval(mode0, t)), Bits(Eval(Smooth(), t))) << t;
        EXPECT_EQ(Bits(Eval(modeNeg, t)), Bits(Eval(Smooth(), t))) << t;
        EXPECT_NE(Bits(Eval(mode2, t)), Bits(Eval(Smooth(), t))) << t;  // out-weight 0.9 used
    }

    // The next key's in-weight is selected by any mode above 0.
    struct Row {
        int32_t mode;
        float expected;
        float tolerance;
    };
    const Row rows[] = {{2, 0.356f, 5e-4f}, {1, 0.356f, 5e-4f}, {3, 0.356f, 5e-4f}, {0, 0.5f, 0.0f}, {-1, 0.5f, 0.0f}};
    for (const Row& r : rows) {
        const std::vector<Keyframe> keys = {Key(0.0f, 0.0f), Key(1.0f, 1.0f, 0.0f, 0.0f, r.mode, 0.0f, 0.0f)};
        const float v = Eval(keys, 0.5f);
        if (r.tolerance == 0.0f) {
            EXPECT_EQ(Bits(v), Bits(r.expected)) << r.mode;
        } else {
            EXPECT_NEAR(v, r.expected, r.tolerance) << r.mode;
        }
    }
}

// Fewer than two keys: no keys evaluate to 0 without reading the pointer;
// one key is a constant curve. The keys sit against a guard page on either
// side, so any read outside them faults.
TEST_F(CurveTest, FewerThanTwoKeys) {
    const float times[] = {-1.0f, 0.0f, 0.5f, 2.0f, kNaN, kInf, -kInf};
    const int32_t modes[] = {0, 1, 2, 4, 8, 3, -1};
    for (float t : times) {
        for (int32_t m : modes) {
            EXPECT_EQ(Bits(evaluate_(nullptr, 0, m, m, t)), Bits(0.0f));
            EXPECT_EQ(Bits(evaluate_(nullptr, -1, m, m, t)), Bits(0.0f));
            EXPECT_EQ(Bits(evaluate_(nullptr, INT32_MIN, m, m, t)), Bits(0.0f));
            EXPECT_EQ(Bits(evaluate_(guarded_->AtEnd({}), 0, m, m, t)), Bits(0.0f));

            const std::vector<Keyframe> one = {Key(0.5f, 2.5f, kNaN, kInf, 3, kNaN, kNaN)};
            EXPECT_EQ(Bits(evaluate_(guarded_->AtEnd(one), 1, m, m, t)), Bits(2.5f)) << t << " " << m;
            EXPECT_EQ(Bits(evaluate_(guarded_->AtStart(one), 1, m, m, t)), Bits(2.5f)) << t << " " << m;
        }
    }
}

// Two keys flush against both guards: the pair, the wrap and the search read
// nothing else.
TEST_F(CurveTest, ReadsOnlyTheKeys) {
    const std::vector<Keyframe> keys = Smooth();
    for (float t : {-5.0f, -0.5f, 0.0f, 0.5f, 1.0f, 7.5f, kNaN}) {
        for (int32_t m : {0, 1, 2, 4, 8, 3}) {
            const float atEnd = evaluate_(guarded_->AtEnd(keys), 2, m, m, t);
            const float atStart = evaluate_(guarded_->AtStart(keys), 2, m, m, t);
            EXPECT_EQ(Bits(atEnd), Bits(atStart));
        }
    }
    // A full page of keys (more than the search's comparer check reads).
    std::vector<Keyframe> many;
    for (size_t i = 0; i < guarded_->Capacity(); ++i) many.push_back(Key(static_cast<float>(i), static_cast<float>(i)));
    const int32_t n = static_cast<int32_t>(many.size());
    EXPECT_NEAR(evaluate_(guarded_->AtEnd(many), n, 0, 0, 63.5f), 63.5f, 1e-4f);
    EXPECT_NEAR(evaluate_(guarded_->AtStart(many), n, 0, 0, 1e9f), static_cast<float>(n - 1), 1e-4f);
}

// kovrelcore (-O2) and kovrelcore_dbg (-O0) agree bit for bit, wild fields
// included.
TEST_F(CurveTest, OptimisedAndDebugBuildsAgree) {
    const CurveFn dbg =
        refhost::Deliverable::Load("kovrelcore_dbg").Entry<CurveFn>("Kovrel_NativeAnimationCurveHelper_Evaluate");
    std::mt19937 rng(20240611);
    const float specials[] = {0.0f, -0.0f, kInf, -kInf, kNaN, 1e30f, -1e30f, 1e-30f, 3.4028235e38f, 1e-45f};
    auto field = [&](float lo, float hi) {
        if (rng() % 10 == 0) return specials[rng() % std::size(specials)];
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    const int32_t modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, INT32_MIN};
    const int32_t weightedModes[] = {0, 1, 2, 3, -1, 7};
    int mismatches = 0;
    int nans = 0;
    for (int curve = 0; curve < 2000; ++curve) {
        const int32_t n = static_cast<int32_t>(rng() % 9);  // 0 to 8 keys
        std::vector<Keyframe> keys;
        float t = field(-2.0f, 1.0f);
        for (int32_t i = 0; i < n; ++i) {
            if (rng() % 4 != 0) t = t + std::uniform_real_distribution<float>(0.0f, 1.5f)(rng);  // mostly sorted
            keys.push_back(Key(rng() % 20 == 0 ? field(-3.0f, 3.0f) : t, field(-3.0f, 3.0f), field(-4.0f, 4.0f),
                               field(-4.0f, 4.0f), weightedModes[rng() % std::size(weightedModes)],
                               field(-0.5f, 1.5f), field(-0.5f, 1.5f)));
        }
        const int32_t pre = modes[rng() % std::size(modes)];
        const int32_t post = modes[rng() % std::size(modes)];
        const Keyframe* ptr = n == 0 ? nullptr : keys.data();
        for (int k = 0; k < 8; ++k) {
            const float time = field(-4.0f, 12.0f);
            const float a = evaluate_(ptr, n, pre, post, time);
            const float b = dbg(ptr, n, pre, post, time);
            if (std::isnan(a)) ++nans;
            if (Bits(a) != Bits(b)) {
                if (++mismatches <= 5) {
                    ADD_FAILURE() << "curve " << curve << " keys " << n << " time " << time << ": " << std::hex
                                  << Bits(a) << " vs " << Bits(b);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(nans, 0);  // the wild fields reached the NaN paths
}

// --- the motion path: a float motion whose Ease is the curve ---------------

using FloatHarness = testing_support::UpdateJobHarness<float, Kovrel::NoOptions, Kovrel::Adapters::FloatMotionAdapter>;

class CurveMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& host = refhost::Host::Instance();
        keys_ = {Key(0.0f, 0.0f), Key(1.0f, 1.0f, 0.0f, 0.0f, 2, 0.0f, 0.0f)};  // 0.356... at 0.5
        listData_.ptr = keys_.data();
        listData_.length = static_cast<int32_t>(keys_.size());
        harness_.Resize(1);
        auto& core = harness_.motions[0].Core;
        core = testing_support::MakeCore(1.0f, 1);
        core.Ease = 31;  // Ease.AnimationCurve
        std::memset(&core.AnimationCurve, 0, sizeof(core.AnimationCurve));
        core.AnimationCurve.Keyframes.safety = host.CreateHandle();
        core.AnimationCurve.Keyframes.listData = &listData_;
        harness_.motions[0].StartValue = 2.0f;
        harness_.motions[0].EndValue = 12.0f;
        harness_.deltaTime[0] = 0.5;
    }

    std::vector<Keyframe> keys_;
    Kovrel::Collections::KeyframeListData listData_{};
    FloatHarness harness_{"FloatMotionAdapter"};
};

TEST_F(CurveMotionTest, ValidListGivesTheCurveValue) {
    const CurveFn curve =
        refhost::Deliverable::Load("kovrelcore").Entry<CurveFn>("Kovrel_NativeAnimationCurveHelper_Evaluate");
    const float progress = curve(keys_.data(), 2, 0, 0, 0.5f);
    harness_.PoisonOutput();
    harness_.Run();
    EXPECT_EQ(Bits(harness_.output[0]), Bits(2.0f + (12.0f - 2.0f) * progress));
}

// A key list without its record reads as a curve without keys (value 0).
TEST_F(CurveMotionTest, ListWithoutRecordGivesZero) {
    harness_.motions[0].Core.AnimationCurve.Keyframes.listData = nullptr;
    harness_.PoisonOutput();
    harness_.Run();
    EXPECT_EQ(Bits(harness_.output[0]), Bits(2.0f));
}

TEST_F(CurveMotionTest, InvalidatedListAbortsAtTheWriteCheck) {
    auto& host = refhost::Host::Instance();
    host.InvalidateHandle(harness_.motions[0].Core.AnimationCurve.Keyframes.safety);
    const int64_t writes = host.WriteChecksCalled();
    const int64_t reads = host.ReadChecksCalled();
    EXPECT_THROW(harness_.Run(), refhost::HostAbort);
    EXPECT_EQ(host.WriteChecksCalled(), writes + 1);
    EXPECT_EQ(host.ReadChecksCalled(), reads);  // the write check comes first
}

TEST_F(CurveMotionTest, ReadDeniedListAbortsAtTheReadCheck) {
    auto& host = refhost::Host::Instance();
    harness_.motions[0].Core.AnimationCurve.Keyframes.safety.version |= Kovrel::kSafetyReadDenied;
    const int64_t writes = host.WriteChecksCalled();
    const int64_t reads = host.ReadChecksCalled();
    EXPECT_THROW(harness_.Run(), refhost::HostAbort);
    EXPECT_EQ(host.WriteChecksCalled(), writes);  // write access is allowed
    EXPECT_EQ(host.ReadChecksCalled(), reads + 1);
}

}  // namespace
