// Text entries of kovreltext at every capacity, per call, on the sample texts
// of testing/TextSamples.h (1 plain, 2 tags, 3 multibyte), sized to the
// capacity:
//   GetSymbols        the symbol parser into a list on the persistent
//                     allocator (freed again by the benchmark), with the host
//                     allocations per call (the list and the temporary text
//                     buffer: 2 while the list needs no growth)
//   Interpolate       rich 0: the plain fill; rich 1: both texts parsed into
//                     temporary symbol lists and sliced (4 allocations while
//                     no list grows); t = 0.5, uppercase scramble characters
//   GetUtf8CharCount  the character count
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/TextSamples.h"
#include "host/FixedString.h"
#include "host/HostTypes.h"
#include "host/Random.h"
#include "refhost/ReferenceHost.h"
#include "testing/TextEntries.h"

namespace {

using Kovrel::FixedString;
using Kovrel::FixedString64Bytes;
using Kovrel::Random;
using Kovrel::UnsafeListHeader;
using refhost::Host;

constexpr int32_t kPersistent = 4;

template <int N>
FixedString<N> SampleString(int kind, bool start) {
    constexpr size_t capacity = static_cast<size_t>(N - 3);
    return testing_support::Make<N>(start ? bench_texts::StartText(kind, capacity)
                                          : bench_texts::EndText(kind, capacity));
}

template <int N>
void BM_GetSymbols(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto getSymbols = testing_support::GetSymbols<N>();
    const FixedString<N> source = SampleString<N>(kind, false);
    Host& host = Host::Instance();
    Host::TempScope scope;
    UnsafeListHeader list{};
    int32_t count = 0;
    int64_t symbols = 0;
    const int64_t allocationsBefore = host.TotalAllocations();
    for (auto _ : state) {
        getSymbols(&source, kPersistent, &list, &count);
        benchmark::DoNotOptimize(count);
        symbols = list.length;
        testing_support::HostFreeTracked(list.ptr, kPersistent);
    }
    const int64_t allocations = host.TotalAllocations() - allocationsBefore;
    state.counters["allocs/call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["symbols"] = static_cast<double>(symbols);
    state.SetLabel(bench_texts::KindName(kind));
}

template <int N>
void BM_Interpolate(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const uint8_t rich = static_cast<uint8_t>(state.range(1));
    const auto interpolate = testing_support::Interpolate<N>();
    const FixedString<N> start = SampleString<N>(kind, true);
    const FixedString<N> end = SampleString<N>(kind, false);
    FixedString64Bytes custom;
    std::memset(&custom, 0, sizeof(custom));
    FixedString<N> result;
    Random random{0x2545F491u};
    Host& host = Host::Instance();
    Host::TempScope scope;
    const int64_t allocationsBefore = host.TotalAllocations();
    for (auto _ : state) {
        interpolate(&start, &end, 0.5f, 1, rich, &random, &custom, &result);
        benchmark::DoNotOptimize(result.utf8LengthInBytes);
    }
    const int64_t allocations = host.TotalAllocations() - allocationsBefore;
    state.counters["allocs/call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetLabel(bench_texts::KindName(kind));
}

template <int N>
void BM_GetUtf8CharCount(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const auto charCount = testing_support::CharCount<N>();
    const FixedString<N> source = SampleString<N>(kind, false);
    for (auto _ : state) {
        int32_t count = charCount(&source);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * source.utf8LengthInBytes);
    state.SetLabel(bench_texts::KindName(kind));
}

// With --benchmark_repetitions, the fastest repetition next to mean and median.
void MinStatistic(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void Kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("text")->DenseRange(1, 3);
    MinStatistic(b);
}

void KindsAndPaths(benchmark::internal::Benchmark* b) {
    b->ArgNames({"text", "rich"});
    for (const int64_t kind : {1, 2, 3})
        for (const int64_t rich : {0, 1}) b->Args({kind, rich});
    MinStatistic(b);
}

}  // namespace

BENCHMARK(BM_GetSymbols<32>)->Apply(Kinds);
BENCHMARK(BM_GetSymbols<64>)->Apply(Kinds);
BENCHMARK(BM_GetSymbols<128>)->Apply(Kinds);
BENCHMARK(BM_GetSymbols<512>)->Apply(Kinds);
BENCHMARK(BM_GetSymbols<4096>)->Apply(Kinds);
BENCHMARK(BM_Interpolate<32>)->Apply(KindsAndPaths);
BENCHMARK(BM_Interpolate<64>)->Apply(KindsAndPaths);
BENCHMARK(BM_Interpolate<128>)->Apply(KindsAndPaths);
BENCHMARK(BM_Interpolate<512>)->Apply(KindsAndPaths);
BENCHMARK(BM_Interpolate<4096>)->Apply(KindsAndPaths);
BENCHMARK(BM_GetUtf8CharCount<128>)->Apply(Kinds);
BENCHMARK(BM_GetUtf8CharCount<4096>)->Apply(Kinds);
