// The eight-lane curve evaluation (NativeAnimationCurveLanes) against the
// one-curve evaluation, bit for bit: the scalar NativeAnimationCurveHelper
// compiled into this test and the standalone curve entry of kovrelcore.
//
// Lanes of one pass reach different outcomes (no keys, one key, a step, Newton
// convergence, divergence, a guess outside the segment, exhaustion, bisection)
// and stop at different steps; a lane's result must not depend on its
// neighbours, on its position or on how many lanes the pass has.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Runtime/Collections/NativeAnimationCurveLanes.h"
#include "refhost/ReferenceHost.h"
#include "testing/CoreEntries.h"
#include "testing/PublicEntries.h"
#include "testing/TestCurve.h"

namespace {

using Kovrel::Keyframe;
using Kovrel::Collections::CurveLane;
using Kovrel::Collections::NativeAnimationCurveHelper;
using Kovrel::Collections::NativeAnimationCurveLanes;
using testing_support::Bits;
using CurveFn = testing_support::CurveEntryFn;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

Keyframe Key(float time, float value, float inTangent = 0.0f, float outTangent = 0.0f, int32_t weightedMode = 0,
             float inWeight = 0.0f, float outWeight = 0.0f) {
    Keyframe k = testing_support::Key(time, value, inTangent, outTangent);
    k.weightedMode = weightedMode;
    k.inWeight = inWeight;
    k.outWeight = outWeight;
    return k;
}

struct Curve {
    const char* name;
    std::vector<Keyframe> keys;
    int32_t pre = 0;
    int32_t post = 0;
};

// One lane per (curve, time); checks every pass of up to eight lanes
// against the scalar evaluation and the library entry. Returns the first
// difference, "" when all agree.
std::string CompareLanes(const std::vector<CurveLane>& all, int32_t passSize) {
    static const CurveFn entry =
        refhost::Deliverable::Load("kovrelcore").Entry<CurveFn>("Kovrel_NativeAnimationCurveHelper_Evaluate");
    for (size_t first = 0; first < all.size(); first += static_cast<size_t>(passSize)) {
        const int32_t count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(passSize), all.size() - first));
        float results[8];
        std::memset(results, 0xEE, sizeof(results));
        NativeAnimationCurveLanes::Evaluate(&all[first], count, results);
        for (int32_t k = 0; k < 8; ++k) {
            if (k >= count) {
                if (Bits(results[k]) != 0xEEEEEEEEu) return "lane " + std::to_string(k) + " beyond the count written";
                continue;
            }
            const CurveLane& lane = all[first + static_cast<size_t>(k)];
            const float scalar = NativeAnimationCurveHelper::Evaluate(lane.ptr, lane.length, lane.preWrapMode,
                                                                      lane.postWrapMode, lane.time);
            const float library = entry(lane.ptr, lane.length, lane.preWrapMode, lane.postWrapMode, lane.time);
            if (Bits(results[k]) != Bits(scalar) || Bits(scalar) != Bits(library)) {
                char text[160];
                std::snprintf(text, sizeof(text), "lane %zu (keys %d, time %a): lanes %08x scalar %08x library %08x",
                              first + static_cast<size_t>(k), lane.length, static_cast<double>(lane.time),
                              Bits(results[k]), Bits(scalar), Bits(library));
                return text;
            }
        }
    }
    return "";
}

std::vector<Curve> PathologicalCurves() {
    const float third = 1.0f / 3.0f;
    return {
        {"no keys", {}},
        {"one key", {Key(0.5f, 7.0f)}},
        {"one NaN key", {Key(0.5f, kNaN)}},
        {"line", {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)}},
        {"smooth four", {Key(0.0f, 0.0f, 0.0f, 2.0f), Key(0.3f, 0.8f, -1.0f, -1.0f), Key(0.6f, 0.2f, 3.0f, 3.0f),
                         Key(1.0f, 1.0f, 0.5f, 0.0f)}},
        {"weighted both", {Key(0.0f, 0.0f, 0.0f, 5.0f, 3, 0.9f, 0.9f), Key(1.0f, 1.0f, -5.0f, 0.0f, 3, 0.9f, 0.9f)}},
        {"weighted in only", {Key(0.0f, 0.0f, 0.0f, 2.0f, 1, 0.1f, 0.7f), Key(1.0f, 1.0f, 2.0f, 0.0f, 1, 0.05f, 0.2f)}},
        {"weights past the keys", {Key(0.0f, 0.0f, 0.0f, 1.0f, 2, 1.4f, 1.6f), Key(1.0f, 1.0f, 1.0f, 0.0f, 2, 1.8f, 1.5f)}},
        {"zero and negative weights", {Key(0.0f, 0.0f, 0.0f, 1.0f, 3, 0.0f, -0.2f), Key(1.0f, 1.0f, 1.0f, 0.0f, 3, -0.3f, 0.0f)}},
        {"infinite out tangent", {Key(0.0f, 3.0f, 0.0f, kInf), Key(1.0f, 1.0f)}},
        {"NaN in tangent", {Key(0.0f, 3.0f), Key(1.0f, 1.0f, kNaN, 0.0f)}},
        {"huge tangents", {Key(0.0f, 0.0f, 0.0f, 3e38f), Key(1.0f, 1.0f, -3e38f, 0.0f)}},
        {"NaN value", {Key(0.0f, kNaN), Key(1.0f, 1.0f)}},
        {"infinite value", {Key(0.0f, 0.0f), Key(1.0f, kInf)}},
        {"equal key times", {Key(0.0f, 0.0f), Key(0.5f, 1.0f), Key(0.5f, 2.0f), Key(1.0f, 0.0f)}},
        {"all keys at one time", {Key(0.25f, 1.0f), Key(0.25f, 2.0f)}},
        {"NaN key time", {Key(0.0f, 0.0f), Key(kNaN, 1.0f), Key(1.0f, 2.0f)}},
        {"infinite key time", {Key(0.0f, 0.0f), Key(kInf, 1.0f)}},
        {"first key away from zero", {Key(0.4f, 1.0f, 0.0f, 1.0f), Key(2.0f, -1.0f, 2.0f, 0.0f)}, 2, 2},
        {"loop", {Key(0.0f, 0.0f, 0.0f, 3.0f), Key(0.7f, 1.0f, -2.0f, 0.0f)}, 2, 2},
        {"ping-pong", {Key(0.0f, 0.0f, 0.0f, 3.0f), Key(0.7f, 1.0f, -2.0f, 0.0f)}, 4, 4},
        {"unchanged", {Key(0.0f, 0.0f, 0.0f, third), Key(1.0f, 1.0f, third, 0.0f)}, 3, 3},
        {"unknown modes", {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)}, -1, 9},
        {"steep S (diverges, bisects)", {Key(0.0f, 0.0f, 0.0f, 0.0f, 3, 1.0f, 1.0f), Key(1.0f, 1.0f, 0.0f, 0.0f, 3, 1.0f, 1.0f)}},
        {"tiny segment", {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1e-30f, 1.0f, 1.0f, 1.0f)}},
        {"huge times", {Key(-3e38f, 0.0f, 0.0f, 0.0f), Key(3e38f, 1.0f, 0.0f, 0.0f)}},
        {"many keys", [] {
             std::vector<Keyframe> keys;
             for (int i = 0; i < 40; ++i) {
                 keys.push_back(Key(static_cast<float>(i) * 0.025f, std::sin(static_cast<float>(i)),
                                    std::cos(static_cast<float>(i)), std::cos(static_cast<float>(i) * 1.3f), i % 4,
                                    0.2f + 0.01f * static_cast<float>(i), 0.6f));
             }
             return keys;
         }()},
    };
}

const float kTimes[] = {0.0f, -0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 1.3f, -0.6f, 2.75f, 1e-30f, -3e38f, 3e38f,
                        kInf, -kInf, kNaN, 1e-45f, 0.4f, 0.7f, 0.8f, 0.0625f};

// Every curve of the table at every time, in passes of 8, 7, 3 and 1 lanes:
// the passes mix curves and outcomes in different lanes.
TEST(CurveLanesTest, PathologicalCurvesMatchTheScalarEvaluation) {
    const std::vector<Curve> curves = PathologicalCurves();
    std::vector<CurveLane> byTime, byCurve;
    for (const float time : kTimes) {
        for (const Curve& c : curves) {
            const Keyframe* ptr = c.keys.empty() ? nullptr : c.keys.data();
            byTime.push_back({ptr, static_cast<int32_t>(c.keys.size()), c.pre, c.post, time});
        }
    }
    for (const Curve& c : curves) {
        for (const float time : kTimes) {
            const Keyframe* ptr = c.keys.empty() ? nullptr : c.keys.data();
            byCurve.push_back({ptr, static_cast<int32_t>(c.keys.size()), c.pre, c.post, time});
        }
    }
    for (const int32_t passSize : {8, 7, 3, 1}) {
        EXPECT_EQ(CompareLanes(byTime, passSize), "") << "mixed curves, passes of " << passSize;
        EXPECT_EQ(CompareLanes(byCurve, passSize), "") << "one curve per pass, passes of " << passSize;
    }
}

// The table reaches every way a lane leaves the root finding.
TEST(CurveLanesTest, TableReachesBisectionAndSteps) {
    // The steep S curve at 0.4 leaves Newton above the tolerance: its value
    // comes from the bisection, which the line never needs.
    const std::vector<Curve> curves = PathologicalCurves();
    const auto find = [&](const std::string& name) -> const Curve& {
        for (const Curve& c : curves) {
            if (name == c.name) return c;
        }
        throw std::runtime_error(name);
    };
    const Curve& s = find("steep S (diverges, bisects)");
    const Curve& unchanged = find("unchanged");
    std::vector<CurveLane> lanes = {
        {s.keys.data(), 2, 0, 0, 0.4f},
        {unchanged.keys.data(), 2, 3, 3, 2.5f},  // outside the keys, not wrapped: bisection toward 1
        {find("infinite out tangent").keys.data(), 2, 0, 0, 0.5f},
        {nullptr, 0, 0, 0, 0.5f},
        {find("line").keys.data(), 2, 0, 0, 0.5f},
    };
    EXPECT_EQ(CompareLanes(lanes, 8), "");
    float results[8];
    NativeAnimationCurveLanes::Evaluate(lanes.data(), 5, results);
    EXPECT_EQ(results[2], 3.0f);  // the step holds the first key's value
    EXPECT_EQ(Bits(results[3]), 0u);
    EXPECT_EQ(results[4], 0.5f);
}

// Random curves (sorted and unsorted keys, every weighted mode, special
// values in every field, every wrap mode) at random times, in passes of
// random size.
TEST(CurveLanesTest, RandomCurvesMatchTheScalarEvaluation) {
    std::mt19937 rng(20261231);
    const float specials[] = {0.0f, -0.0f, kInf, -kInf, kNaN, 1e30f, -1e30f, 1e-30f, 3.4028235e38f, 1e-45f};
    const auto field = [&](float lo, float hi) {
        if (rng() % 12 == 0) return specials[rng() % std::size(specials)];
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    const int32_t modes[] = {0, 1, 2, 3, 4, 8, 9, -1};
    const int32_t weightedModes[] = {0, 1, 2, 3, -1};
    std::vector<std::vector<Keyframe>> keySets(400);
    std::vector<CurveLane> lanes;
    for (std::vector<Keyframe>& keys : keySets) {
        const int32_t n = static_cast<int32_t>(rng() % 10);
        float t = field(-1.0f, 0.5f);
        for (int32_t i = 0; i < n; ++i) {
            if (rng() % 5 != 0) t = t + std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
            keys.push_back(Key(rng() % 25 == 0 ? field(-2.0f, 2.0f) : t, field(-3.0f, 3.0f), field(-6.0f, 6.0f),
                               field(-6.0f, 6.0f), weightedModes[rng() % std::size(weightedModes)],
                               field(-0.5f, 1.5f), field(-0.5f, 1.5f)));
        }
        const int32_t pre = modes[rng() % std::size(modes)];
        const int32_t post = modes[rng() % std::size(modes)];
        for (int j = 0; j < 12; ++j) {
            lanes.push_back({keys.empty() ? nullptr : keys.data(), n, pre, post, field(-3.0f, 8.0f)});
        }
    }
    std::shuffle(lanes.begin(), lanes.end(), rng);
    for (const int32_t passSize : {8, 5}) EXPECT_EQ(CompareLanes(lanes, passSize), "") << "passes of " << passSize;
}

// Keys flush against an inaccessible page: the lanes' search and key loads
// read nothing past the last key, for every length and time, at every
// length of the pass's other lanes.
TEST(CurveLanesTest, ReadsNothingPastTheLastKey) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* block = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    char* const guard = static_cast<char*>(block) + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    std::vector<CurveLane> lanes;
    for (int32_t n = 2; n <= 40; ++n) {
        Keyframe* keys = reinterpret_cast<Keyframe*>(guard) - n;  // the last key ends at the guard
        for (int32_t k = 0; k < n; ++k) keys[k] = Key(static_cast<float>(k) * 0.1f, static_cast<float>(k % 3), 1.0f, 1.0f);
        lanes.clear();
        for (const float time : kTimes) lanes.push_back({keys, n, 2, 3, time});
        // Lanes of a long curve in the same passes: its searches take more steps.
        lanes.push_back({reinterpret_cast<Keyframe*>(guard) - 40, 40, 0, 0, 3.95f});
        lanes.push_back({reinterpret_cast<Keyframe*>(guard) - 40, 40, 0, 0, 1e9f});
        for (const int32_t passSize : {8, 3}) EXPECT_EQ(CompareLanes(lanes, passSize), "") << n << " keys";
    }
    munmap(block, 2 * page);
}

}  // namespace
