// The five string update entries of kovrelcore, run by the reference host.
//
// Arguments: text kind (testing/TextSamples.h: 0 short, 1 plain, 2 tags,
// 3 multibyte), rich text (0 plain path, 1 rich path), workers (1, or 0 for
// every worker of the pool). Counters:
//   per_motion        wall time per evaluated motion
//   cpu/motion        CPU time of the whole process per evaluated motion (all
//                     workers together): equal to per_motion on one worker;
//                     on all workers, how much more each motion costs when
//                     every core is busy (per_motion x workers / cpu/motion is
//                     the number of workers kept busy on average)
//   allocs/eval       host allocations per evaluation (0 on the plain path;
//                     the rich path parses two texts, each into a symbol list
//                     and through a text buffer: 4 while no list grows)
//
// Every motion loops endlessly, so each run evaluates all of them, at times
// spread over the loop; scramble characters are uppercase. The number of
// motions shrinks with the capacity so that the records of one run stay
// within a few tens of megabytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "testing/TextSamples.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"

namespace {

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <int N>
constexpr int64_t MotionCount() {
    return N <= 128 ? 65536 : N <= 512 ? 16384 : 2048;
}

template <int N>
void BM_StringUpdate(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const bool richText = state.range(1) != 0;
    refhost::RunOptions options;
    options.workers = static_cast<int>(state.range(2));
    constexpr int64_t count = MotionCount<N>();
    constexpr size_t capacity = static_cast<size_t>(N - 3);
    const std::string start = bench_texts::StartText(kind, capacity);
    const std::string end = bench_texts::EndText(kind, capacity);

    auto h = testing_support::MakeStringHarness<N>();
    h.Resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        auto& r = h.motions[static_cast<size_t>(i)];
        testing_support::SetStringMotion(r, start, end, 1, richText ? 1 : 0, static_cast<uint32_t>(i) * 2654435761u);
        r.Core.Loops = -1;                                   // endless: evaluated on every run
        r.Core.Time = static_cast<double>(i % 977) / 977.0;  // spread over the loop
    }
    h.deltaTime[0] = 1.0 / 60.0;
    h.Run(options);  // warm: pool started, pages touched

    auto& host = refhost::Host::Instance();
    const int64_t allocationsBefore = host.TotalAllocations();
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        h.Run(options);
        benchmark::DoNotOptimize(h.output.data());
    }
    const double cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    const double evaluations = static_cast<double>(state.iterations()) * static_cast<double>(count);
    state.counters["cpu/motion"] = cpuSeconds * 1e9 / evaluations;
    state.counters["per_motion"] =
        benchmark::Counter(evaluations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/eval"] = static_cast<double>(host.TotalAllocations() - allocationsBefore) / evaluations;
    state.counters["workers"] = options.workers == 0 ? host.WorkerCount() : options.workers;
    state.SetLabel(bench_texts::KindName(kind));
}

void Arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"text", "rich", "workers"});
    for (const int64_t kind : {0, 1, 2, 3})
        for (const int64_t rich : {0, 1})
            for (const int64_t workers : {1, 0}) b->Args({kind, rich, workers});
    b->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(0.2);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_StringUpdate<32>)->Apply(Arguments);
BENCHMARK(BM_StringUpdate<64>)->Apply(Arguments);
BENCHMARK(BM_StringUpdate<128>)->Apply(Arguments);
BENCHMARK(BM_StringUpdate<512>)->Apply(Arguments);
BENCHMARK(BM_StringUpdate<4096>)->Apply(Arguments);

}  // namespace
