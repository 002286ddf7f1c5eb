// Text entries of kovreltext on typical texts of 128 and 4096 bytes, plain and
// with rich-text tags: the symbol parser, the character count and the plain
// fill (Interpolate with rich text off). Time is per call; the parser also
// reports the host allocations it makes per call (the symbol list and the
// temporary text buffer: 2 while the list needs no growth).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/FixedString.h"
#include "host/HostFunctions.h"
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

// A text of about `bytes` bytes built from a sentence, with or without tags.
template <int N>
FixedString<N> TypicalText(bool tags, int bytes) {
    const std::string plain = "The quick brown fox jumps over the lazy dog, caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC" "5. ";
    const std::string tagged =
        "The <b>quick</b> brown <color=#ff0000>fox</color> jumps over the <i>lazy</i> dog, caf\xC3\xA9 \xE2\x82\xAC" "5. ";
    const std::string& unit = tags ? tagged : plain;
    std::string text;
    while (text.size() + unit.size() <= static_cast<size_t>(bytes)) text += unit;
    if (text.empty()) text = unit.substr(0, static_cast<size_t>(bytes));
    FixedString<N> s;
    testing_support::SetText(s, text);
    return s;
}

template <int N>
void BM_GetSymbols(benchmark::State& state) {
    const bool tags = state.range(0) != 0;
    const auto getSymbols = testing_support::GetSymbols<N>();
    const auto freeTracked = reinterpret_cast<Kovrel::Host::FreeTrackedFn>(
        Host::Resolve(Kovrel::Host::kHostFunctionNames[Kovrel::Host::kFreeTracked]));
    const FixedString<N> source = TypicalText<N>(tags, N - 3);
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
        freeTracked(list.ptr, kPersistent);
    }
    const int64_t allocations = host.TotalAllocations() - allocationsBefore;
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["symbols"] = static_cast<double>(symbols);
    state.SetBytesProcessed(state.iterations() * source.utf8LengthInBytes);
}

template <int N>
void BM_GetUtf8CharCount(benchmark::State& state) {
    const bool tags = state.range(0) != 0;
    const auto charCount = testing_support::CharCount<N>();
    const FixedString<N> source = TypicalText<N>(tags, N - 3);
    for (auto _ : state) {
        int32_t count = charCount(&source);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * source.utf8LengthInBytes);
}

// Plain fill from a start text to an end text of the same shape at t = 0.5,
// Uppercase scramble characters for the rest.
template <int N>
void BM_FillText(benchmark::State& state) {
    const bool tags = state.range(0) != 0;
    const auto interpolate = testing_support::Interpolate<N>();
    const FixedString<N> start = TypicalText<N>(tags, (N - 3) / 2);
    const FixedString<N> end = TypicalText<N>(tags, N - 3);
    FixedString64Bytes custom;
    std::memset(&custom, 0, sizeof(custom));
    FixedString<N> result;
    Random random{0x2545F491u};
    for (auto _ : state) {
        interpolate(&start, &end, 0.5f, 1, 0, &random, &custom, &result);
        benchmark::DoNotOptimize(result.utf8LengthInBytes);
    }
    state.SetBytesProcessed(state.iterations() * end.utf8LengthInBytes);
}

}  // namespace

BENCHMARK(BM_GetSymbols<128>)->ArgName("tags")->Arg(0)->Arg(1);
BENCHMARK(BM_GetSymbols<4096>)->ArgName("tags")->Arg(0)->Arg(1);
BENCHMARK(BM_GetUtf8CharCount<128>)->ArgName("tags")->Arg(0)->Arg(1);
BENCHMARK(BM_GetUtf8CharCount<4096>)->ArgName("tags")->Arg(0)->Arg(1);
BENCHMARK(BM_FillText<128>)->ArgName("tags")->Arg(0)->Arg(1);
BENCHMARK(BM_FillText<4096>)->ArgName("tags")->Arg(0)->Arg(1);
