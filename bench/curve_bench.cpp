// Cost of one call of the standalone curve entry of kovrelcore, in ns per
// call, for curves of 2, 4 and 16 keys:
//
//   Inside             times spread over the keys (Newton steps converge)
//   OutsideClamp       times after the last key, post-wrap 0 (clamped to it)
//   OutsideLoop        times after the last key, post-wrap 2 (loop remainder)
//   OutsideUnchanged   times after the last key, post-wrap 3 (not wrapped: the
//                      Newton phase fails and 20 bisection steps run)
//
// and of the eight-lane evaluation the update's curve pass uses
// (NativeAnimationCurveLanes, compiled into this binary at -O2), in ns per
// curve evaluation, eight per call, on the same curves and times:
//
//   Lanes<case>        eight consecutive times of the case's 64 per call
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Collections/NativeAnimationCurveLanes.h"
#include "host/HostTypes.h"
#include "refhost/ReferenceHost.h"
#include "testing/PublicEntries.h"

namespace {

using Kovrel::Keyframe;
using CurveFn = testing_support::CurveEntryFn;

CurveFn Entry() {
    static const CurveFn entry =
        refhost::Deliverable::Load("kovrelcore").Entry<CurveFn>("Kovrel_NativeAnimationCurveHelper_Evaluate");
    return entry;
}

// n keys over [0, 1], a wave of values with finite tangents, some weighted.
std::vector<Keyframe> MakeKeys(int n) {
    std::vector<Keyframe> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Keyframe& k = keys[static_cast<size_t>(i)];
        k = Keyframe{};
        k.time = static_cast<float>(i) / static_cast<float>(n - 1);
        k.value = std::sin(static_cast<float>(i));
        k.inTangent = std::cos(static_cast<float>(i));
        k.outTangent = k.inTangent;
        k.weightedMode = i % 3 == 0 ? 3 : 0;
        k.inWeight = 0.25f;
        k.outWeight = 0.4f;
    }
    return keys;
}

// 64 times in [lo, hi).
std::vector<float> MakeTimes(float lo, float hi) {
    std::vector<float> times(64);
    for (size_t i = 0; i < times.size(); ++i) {
        times[i] = lo + (hi - lo) * (static_cast<float>(i) + 0.37f) / static_cast<float>(times.size());
    }
    return times;
}

void Run(benchmark::State& state, float lo, float hi, int32_t postWrapMode) {
    const CurveFn evaluate = Entry();
    const std::vector<Keyframe> keys = MakeKeys(static_cast<int>(state.range(0)));
    const std::vector<float> times = MakeTimes(lo, hi);
    const int32_t n = static_cast<int32_t>(keys.size());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate(keys.data(), n, 0, postWrapMode, times[i]));
        i = (i + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}

void RunLanes(benchmark::State& state, float lo, float hi, int32_t postWrapMode) {
    using Kovrel::Collections::CurveLane;
    const std::vector<Keyframe> keys = MakeKeys(static_cast<int>(state.range(0)));
    const std::vector<float> times = MakeTimes(lo, hi);
    const int32_t n = static_cast<int32_t>(keys.size());
    std::vector<CurveLane> lanes;
    for (const float time : times) lanes.push_back({keys.data(), n, 0, postWrapMode, time});
    size_t i = 0;
    float results[8];
    for (auto _ : state) {
        Kovrel::Collections::NativeAnimationCurveLanes::Evaluate(&lanes[i], 8, results);
        benchmark::DoNotOptimize(results);
        i = (i + 8) & 63;
    }
    state.SetItemsProcessed(state.iterations() * 8);
}

void BM_CurveInside(benchmark::State& state) { Run(state, 0.0f, 1.0f, 0); }
void BM_CurveOutsideClamp(benchmark::State& state) { Run(state, 1.05f, 3.0f, 0); }
void BM_CurveOutsideLoop(benchmark::State& state) { Run(state, 1.05f, 3.0f, 2); }
void BM_CurveOutsideUnchanged(benchmark::State& state) { Run(state, 1.05f, 3.0f, 3); }

void BM_CurveLanesInside(benchmark::State& state) { RunLanes(state, 0.0f, 1.0f, 0); }
void BM_CurveLanesOutsideClamp(benchmark::State& state) { RunLanes(state, 1.05f, 3.0f, 0); }
void BM_CurveLanesOutsideLoop(benchmark::State& state) { RunLanes(state, 1.05f, 3.0f, 2); }
void BM_CurveLanesOutsideUnchanged(benchmark::State& state) { RunLanes(state, 1.05f, 3.0f, 3); }

BENCHMARK(BM_CurveInside)->Arg(2)->Arg(4)->Arg(16);
BENCHMARK(BM_CurveOutsideClamp)->Arg(2)->Arg(4)->Arg(16);
BENCHMARK(BM_CurveOutsideLoop)->Arg(2)->Arg(4)->Arg(16);
BENCHMARK(BM_CurveOutsideUnchanged)->Arg(2)->Arg(4)->Arg(16);
BENCHMARK(BM_CurveLanesInside)->Arg(2)->Arg(4)->Arg(16);
BENCHMARK(BM_CurveLanesOutsideClamp)->Arg(2)->Arg(4)->Arg(16);
BENCHMARK(BM_CurveLanesOutsideLoop)->Arg(2)->Arg(4)->Arg(16);
BENCHMARK(BM_CurveLanesOutsideUnchanged)->Arg(2)->Arg(4)->Arg(16);

}  // namespace
