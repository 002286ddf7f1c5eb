// Cost of the clock's 64-bit remainder, ns per call over 4096 argument pairs:
// the C library's fmod against Fmod64 (same bits), for a running clock
// (times up to 1e4 s over cycles of 0.1 to 10 s: quotients up to 1e5), for
// the progress wrap fmod(p, 1) of accumulating loops, and for quotients
// beyond 2^52 (Fmod64 hands those to fmod).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Internal/Remainder.h"

namespace {

constexpr size_t kPairs = 4096;

struct Pairs {
    std::vector<double> x, y;
};

Pairs MakePairs(int kind) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Pairs p{std::vector<double>(kPairs), std::vector<double>(kPairs)};
    for (size_t i = 0; i < kPairs; ++i) {
        switch (kind) {
            case 0: p.x[i] = 1e4 * unit(rng), p.y[i] = static_cast<double>(static_cast<float>(0.1 + 9.9 * unit(rng))); break;
            case 1: p.x[i] = 50.0 * unit(rng), p.y[i] = 1.0; break;
            default: p.x[i] = std::ldexp(1.0 + unit(rng), 60), p.y[i] = 1.0 + unit(rng); break;
        }
    }
    return p;
}

template <double (*Fn)(double, double)>
void BM_Remainder(benchmark::State& state) {
    const Pairs p = MakePairs(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < kPairs; ++i) sum += Fn(p.x[i], p.y[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(kPairs),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

double LibraryFmod(double x, double y) { return std::fmod(x, y); }

void Kinds(benchmark::internal::Benchmark* b) { b->ArgName("kind(0=clock,1=wrap,2=huge)")->Arg(0)->Arg(1)->Arg(2); }
BENCHMARK(BM_Remainder<LibraryFmod>)->Apply(Kinds);
BENCHMARK(BM_Remainder<Kovrel::Fmod64>)->Apply(Kinds);

}  // namespace
