// Cost of the easing entries, in ns per call:
//
//   Evaluate/<mix>     Kovrel_EaseUtility_Evaluate of kovrelease over 1024
//                      precomputed (t, ease) pairs: "all" cycles through every
//                      ease value 0..31 (the branch predictor sees a new case
//                      on every call, as in a scene of mixed motions), "one"
//                      keeps OutQuad throughout (a scene of one ease)
//   EvaluateInline     the same dispatcher compiled into the caller's loop, as
//                      the motion clock runs it, over the "all" mix
//   <Function>         each standalone entry over 1024 inputs in [0, 1]
//
// Inputs stay in [0, 1], the range the motion clock passes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/EaseUtility.h"
#include "refhost/ReferenceHost.h"
#include "kovrel/entries.h"

namespace {

using EaseFn = KovrelEaseFn;
using EvaluateFn = KovrelEaseEvaluateFn;

constexpr size_t kInputs = 1024;  // a power of two: the index wraps with a mask

EvaluateFn Dispatcher() {
    static const EvaluateFn entry =
        refhost::Deliverable::Load("kovrelease").Entry<EvaluateFn>("Kovrel_EaseUtility_Evaluate");
    return entry;
}

// kInputs progress values spread over [0, 1] in a scrambled order.
std::vector<float> MakeInputs() {
    std::vector<float> xs(kInputs);
    for (size_t i = 0; i < kInputs; ++i) {
        const uint32_t k = static_cast<uint32_t>(i * 389u % kInputs);  // 389 is odd: a permutation
        xs[i] = static_cast<float>(k) / static_cast<float>(kInputs - 1);
    }
    return xs;
}

// Ease values for the "all" mix: 0..31 in a scrambled order per block of 32.
std::vector<int32_t> MakeEases(bool all) {
    std::vector<int32_t> eases(kInputs);
    for (size_t i = 0; i < kInputs; ++i) {
        eases[i] = all ? static_cast<int32_t>((i * 13u + i / 32u) % 32u) : static_cast<int32_t>(Kovrel::Ease::OutQuad);
    }
    return eases;
}

void BM_Evaluate(benchmark::State& state, bool all) {
    const EvaluateFn evaluate = Dispatcher();
    const std::vector<float> xs = MakeInputs();
    const std::vector<int32_t> eases = MakeEases(all);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate(xs[i], eases[i]));
        i = (i + 1) & (kInputs - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Evaluate, all, true);
BENCHMARK_CAPTURE(BM_Evaluate, one, false);

void BM_EvaluateInline(benchmark::State& state) {
    const std::vector<float> xs = MakeInputs();
    const std::vector<int32_t> eases = MakeEases(true);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Kovrel::EaseUtility::Evaluate(xs[i], static_cast<Kovrel::Ease>(eases[i])));
        i = (i + 1) & (kInputs - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateInline);

void BM_Function(benchmark::State& state, const char* deliverable, const char* name) {
    const std::string symbol = std::string("Kovrel_EaseUtility_") + name;
    const EaseFn f = refhost::Deliverable::Load(deliverable).Entry<EaseFn>(symbol.c_str());
    const std::vector<float> xs = MakeInputs();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(xs[i]));
        i = (i + 1) & (kInputs - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

#define KOVREL_EASE_BENCH(Deliverable, Name) BENCHMARK_CAPTURE(BM_Function, Name, Deliverable, #Name);
KOVREL_EASE_BENCH("kovrelease", Linear)
KOVREL_EASE_BENCH("kovrelease", InSine)
KOVREL_EASE_BENCH("kovrelease", OutSine)
KOVREL_EASE_BENCH("kovrelease", InOutSine)
KOVREL_EASE_BENCH("kovrelease", InQuad)
KOVREL_EASE_BENCH("kovrelease", OutQuad)
KOVREL_EASE_BENCH("kovrelease", InOutQuad)
KOVREL_EASE_BENCH("kovrelease", InCubic)
KOVREL_EASE_BENCH("kovrelease", OutCubic)
KOVREL_EASE_BENCH("kovrelease", InOutCubic)
KOVREL_EASE_BENCH("kovrelease", InQuart)
KOVREL_EASE_BENCH("kovrelease", OutQuart)
KOVREL_EASE_BENCH("kovrelease", InOutQuart)
KOVREL_EASE_BENCH("kovrelease", InQuint)
KOVREL_EASE_BENCH("kovrelease", OutQuint)
KOVREL_EASE_BENCH("kovrelease", InOutQuint)
KOVREL_EASE_BENCH("kovrelease", InExpo)
KOVREL_EASE_BENCH("kovrelease", OutExpo)
KOVREL_EASE_BENCH("kovrelease", InOutExpo)
KOVREL_EASE_BENCH("kovrelease", InCirc)
KOVREL_EASE_BENCH("kovrelease", OutCirc)
KOVREL_EASE_BENCH("kovrelease", InOutCirc)
KOVREL_EASE_BENCH("kovreltext", InElastic)
KOVREL_EASE_BENCH("kovreltext", OutElastic)
KOVREL_EASE_BENCH("kovreltext", InOutElastic)
KOVREL_EASE_BENCH("kovrelease", InBack)
KOVREL_EASE_BENCH("kovrelease", OutBack)
KOVREL_EASE_BENCH("kovreltext", InOutBack)
KOVREL_EASE_BENCH("kovreltext", InBounce)
KOVREL_EASE_BENCH("kovreltext", OutBounce)
KOVREL_EASE_BENCH("kovreltext", InOutBounce)
#undef KOVREL_EASE_BENCH

}  // namespace
