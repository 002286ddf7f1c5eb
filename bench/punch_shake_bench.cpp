// Punch and shake update entries of kovrelcore, and the vibration entries of
// kovreltext.
//
// Update: 1,024 / 65,536 / 1,048,576 endless motions (every run evaluates
// every motion), on one worker and on all workers; ns_per_motion is the wall
// time of one RunParallelFor divided by the motion count. A shake costs a
// punch plus two host hash calls and a generator per motion: compare the
// Punch and Shake rows of the same type and size.
//
// Vibration: one standalone call, by pointer, ns_per_call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"
#include "testing/EntryKinds.h"
#include "testing/PublicEntries.h"

namespace {

using Kovrel::Vector2;
using Kovrel::Vector3;
using Clock = std::chrono::steady_clock;

// TKind: one of the punch and shake descriptions of testing/UpdateJobHarness.h.
template <class TKind>
void BM_Update(benchmark::State& state) {
    using TValue = typename TKind::Value;
    const size_t n = static_cast<size_t>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    typename TKind::Harness h(TKind::kAdapter);
    h.Resize(n);
    std::mt19937 rng(17u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto& r : h.motions) {
        r.Core = testing_support::MakeCore(0.5f + unit(rng), -1);  // endless: never released
        r.Core.Ease = static_cast<int32_t>(rng() % 4);
        r.Core.Time = unit(rng);
        float* start = reinterpret_cast<float*>(&r.StartValue);
        float* end = reinterpret_cast<float*>(&r.EndValue);
        for (size_t c = 0; c < sizeof(TValue) / sizeof(float); ++c) {
            start[c] = 10.0f * unit(rng);
            end[c] = 1.0f + unit(rng);
        }
        r.Options.Frequency = 5 + static_cast<int32_t>(rng() % 10);
        r.Options.DampingRatio = unit(rng);
        if constexpr (TKind::kShake) r.Options.RandomSeed = static_cast<uint32_t>(rng());
    }
    h.deltaTime[0] = 1.0 / 60.0;

    refhost::RunOptions options;
    options.workers = workers;
    double totalNs = 0.0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        h.Run(options);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
        state.SetIterationTime(ns * 1e-9);
        totalNs += ns;
    }
    benchmark::DoNotOptimize(h.output.data());
    state.counters["ns_per_motion"] = totalNs / (static_cast<double>(state.iterations()) * static_cast<double>(n));
    state.counters["workers"] = workers == 0 ? refhost::Host::Instance().WorkerCount() : workers;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void UpdateArgs(benchmark::internal::Benchmark* b) {
    for (int64_t n : {1024, 65536, 1048576})
        for (int64_t workers : {1, 0}) b->Args({n, workers});
    b->ArgNames({"motions", "workers"})->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// BM_<Kind>: the update entry Kovrel_MotionUpdateJob_<Kind>MotionAdapter.
#define KOVREL_UPDATE_BENCH(Kind)                                                                 \
    void BM_##Kind(benchmark::State& state) { BM_Update<testing_support::entry_kinds::Kind##MotionAdapter>(state); } \
    BENCHMARK(BM_##Kind)->Apply(UpdateArgs);
KOVREL_UPDATE_BENCH(FloatPunch)
KOVREL_UPDATE_BENCH(FloatShake)
KOVREL_UPDATE_BENCH(Vector2Punch)
KOVREL_UPDATE_BENCH(Vector2Shake)
KOVREL_UPDATE_BENCH(Vector3Punch)
KOVREL_UPDATE_BENCH(Vector3Shake)
#undef KOVREL_UPDATE_BENCH

// --- standalone vibration entries ------------------------------------------------

template <class T>
void BM_Vibration(benchmark::State& state, const char* entryName) {
    using Fn = testing_support::VibrationEntry<T>;
    const Fn entry = refhost::Deliverable::Load("kovreltext").Entry<Fn>(entryName);
    constexpr int kCalls = 1024;
    float progress[kCalls];
    for (int i = 0; i < kCalls; ++i) progress[i] = (static_cast<float>(i) + 0.5f) / kCalls;  // never 0 or 1
    T strength;
    float* s = reinterpret_cast<float*>(&strength);
    for (size_t c = 0; c < sizeof(T) / sizeof(float); ++c) s[c] = 1.5f + static_cast<float>(c);
    const int32_t frequency = 10;
    const float damping = 1.0f;
    T result{};
    double totalNs = 0.0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            entry(&strength, &frequency, &damping, &progress[i], &result);
            benchmark::DoNotOptimize(result);
        }
        totalNs += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    }
    state.counters["ns_per_call"] = totalNs / (static_cast<double>(state.iterations()) * kCalls);
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_VibrationFloat(benchmark::State& state) {
    BM_Vibration<float>(state, "Kovrel_VibrationHelper_EvaluateStrength_Float");
}
void BM_VibrationVector2(benchmark::State& state) {
    BM_Vibration<Vector2>(state, "Kovrel_VibrationHelper_EvaluateStrength_Vector2");
}
void BM_VibrationVector3(benchmark::State& state) {
    BM_Vibration<Vector3>(state, "Kovrel_VibrationHelper_EvaluateStrength_Vector3");
}
BENCHMARK(BM_VibrationFloat);
BENCHMARK(BM_VibrationVector2);
BENCHMARK(BM_VibrationVector3);

}  // namespace
