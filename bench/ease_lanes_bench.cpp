// Cost of EaseUtility::Evaluate8 (eight lanes, as the batched update calls
// it) against eight calls of the one-value dispatcher, in ns per value, over
// 4096 progress values in [0, 1]:
//
//   <Ease>/lanes    Evaluate8 with one ease in every lane (a block of motions
//   <Ease>/scalar   that share their ease: Linear, OutQuad, InOutElastic ...)
//   Mixed/lanes     a different ease in every lane, drawn from 1..30 per block
//   Mixed/scalar    (the worst case for grouping by ease)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/EaseUtility.h"

namespace {

using Kovrel::Ease;
namespace EU = Kovrel::EaseUtility;
constexpr size_t kValues = 4096;

struct Inputs {
    std::vector<float> t;
    std::vector<Ease> ease;
};

// ease < 0: a mix, otherwise that ease in every lane
Inputs MakeInputs(int ease) {
    Inputs in{std::vector<float>(kValues), std::vector<Ease>(kValues)};
    uint32_t state = 12345u;
    for (size_t i = 0; i < kValues; ++i) {
        in.t[i] = static_cast<float>(i * 1237u % kValues) / static_cast<float>(kValues - 1);
        state = state * 1664525u + 1013904223u;
        in.ease[i] = static_cast<Ease>(ease >= 0 ? ease : static_cast<int>(1u + (state >> 8) % 30u));
    }
    return in;
}

void BM_Ease(benchmark::State& state, int ease, bool lanes) {
    const Inputs in = MakeInputs(ease);
    std::vector<float> out(kValues);
    for (auto _ : state) {
        for (size_t i = 0; i < kValues; i += 8) {
            const float(&t)[8] = *reinterpret_cast<const float(*)[8]>(&in.t[i]);
            const Ease(&e)[8] = *reinterpret_cast<const Ease(*)[8]>(&in.ease[i]);
            float(&o)[8] = *reinterpret_cast<float(*)[8]>(&out[i]);
            if (lanes) {
                EU::Evaluate8(t, e, o);
            } else {
                for (int k = 0; k < 8; ++k) o[k] = EU::Evaluate(t[k], e[k]);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_value"] =
        benchmark::Counter(static_cast<double>(kValues), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

#define KOVREL_LANES_BENCH(Name, Value)                                  \
    BENCHMARK_CAPTURE(BM_Ease, Name##_lanes, Value, true);               \
    BENCHMARK_CAPTURE(BM_Ease, Name##_scalar, Value, false);
KOVREL_LANES_BENCH(Linear, static_cast<int>(Ease::Linear))
KOVREL_LANES_BENCH(OutQuad, static_cast<int>(Ease::OutQuad))
KOVREL_LANES_BENCH(OutCubic, static_cast<int>(Ease::OutCubic))
KOVREL_LANES_BENCH(InOutSine, static_cast<int>(Ease::InOutSine))
KOVREL_LANES_BENCH(OutExpo, static_cast<int>(Ease::OutExpo))
KOVREL_LANES_BENCH(InOutElastic, static_cast<int>(Ease::InOutElastic))
KOVREL_LANES_BENCH(OutBounce, static_cast<int>(Ease::OutBounce))
KOVREL_LANES_BENCH(Mixed, -1)
#undef KOVREL_LANES_BENCH

}  // namespace
