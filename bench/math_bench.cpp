// Cost of the math routines behind the easing and vibration functions, in ns
// per value, over 4096 arguments of the range the callers pass:
//
//   Glibc<Routine>    the C library's scalar sinf / cosf / exp2f / powf
//   Libmvec<Routine>  the C library's 8-lane vector routines (_ZGVdN8v_*), for
//                     comparison only: the deliverables do not use them
//   Scalar<Routine>   VectorMath's one-value form (the same arithmetic on one double)
//   Lanes<Routine>    VectorMath's 8-lane form
//
// Arguments: sin/cos in [-32, 32] (elastic angles and vibration phases of
// small frequencies), exp2 in [-20, 0] (expo and elastic amplitudes),
// e^y in [-10, 0] (vibration decay), powers of bases in [-1, 1].
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Internal/VectorMath.h"

extern "C" {
__m256 _ZGVdN8v_sinf(__m256);
__m256 _ZGVdN8v_cosf(__m256);
__m256 _ZGVdN8v_exp2f(__m256);
__m256 _ZGVdN8vv_powf(__m256, __m256);
}

namespace {

namespace VM = Kovrel::VectorMath;
constexpr size_t kValues = 4096;

std::vector<float> Arguments(float low, float high) {
    std::vector<float> xs(kValues);
    for (size_t i = 0; i < kValues; ++i) {
        const size_t k = i * 1237u % kValues;  // scrambled order
        xs[i] = low + (high - low) * static_cast<float>(k) / static_cast<float>(kValues - 1);
    }
    return xs;
}

enum class Routine { Sin, Cos, Exp2, PowOfE, Pow3 };

struct Range {
    float low, high;
};
Range RangeOf(Routine r) {
    switch (r) {
        case Routine::Sin:
        case Routine::Cos: return {-32.0f, 32.0f};
        case Routine::Exp2: return {-20.0f, 0.0f};
        case Routine::PowOfE: return {-10.0f, 0.0f};
        case Routine::Pow3: return {-1.0f, 1.0f};
    }
    return {0.0f, 1.0f};
}

template <class F>
void Run(benchmark::State& state, Routine r, F f) {
    const Range range = RangeOf(r);
    const std::vector<float> xs = Arguments(range.low, range.high);
    std::vector<float> out(kValues);
    for (auto _ : state) {
        f(xs.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_value"] =
        benchmark::Counter(static_cast<double>(kValues), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

template <float (*Fn)(float)>
void ScalarLoop(const float* in, float* out) {
    for (size_t i = 0; i < kValues; ++i) out[i] = Fn(in[i]);
}
template <__m256 (*Fn)(__m256)>
void LaneLoop(const float* in, float* out) {
    for (size_t i = 0; i < kValues; i += 8) _mm256_storeu_ps(out + i, Fn(_mm256_loadu_ps(in + i)));
}

float GlibcSin(float x) { return ::sinf(x); }
float GlibcCos(float x) { return ::cosf(x); }
float GlibcExp2(float x) { return ::exp2f(x); }
float GlibcPowOfE(float x) { return ::powf(VM::kPowOfEBase, x); }
float GlibcPow3(float x) { return ::powf(x, 3.0f); }
__m256 LibmvecPowOfE(__m256 y) { return _ZGVdN8vv_powf(_mm256_set1_ps(VM::kPowOfEBase), y); }
__m256 LibmvecPow3(__m256 b) { return _ZGVdN8vv_powf(b, _mm256_set1_ps(3.0f)); }

#define KOVREL_MATH_BENCH(Name, Kind, Loop)                                       \
    void BM_##Kind##Name(benchmark::State& state) { Run(state, Routine::Name, Loop); } \
    BENCHMARK(BM_##Kind##Name);

KOVREL_MATH_BENCH(Sin, Glibc, ScalarLoop<GlibcSin>)
KOVREL_MATH_BENCH(Sin, Libmvec, LaneLoop<_ZGVdN8v_sinf>)
KOVREL_MATH_BENCH(Sin, Scalar, ScalarLoop<VM::Sin>)
KOVREL_MATH_BENCH(Sin, Lanes, LaneLoop<VM::Sin8>)
KOVREL_MATH_BENCH(Cos, Glibc, ScalarLoop<GlibcCos>)
KOVREL_MATH_BENCH(Cos, Libmvec, LaneLoop<_ZGVdN8v_cosf>)
KOVREL_MATH_BENCH(Cos, Scalar, ScalarLoop<VM::Cos>)
KOVREL_MATH_BENCH(Cos, Lanes, LaneLoop<VM::Cos8>)
KOVREL_MATH_BENCH(Exp2, Glibc, ScalarLoop<GlibcExp2>)
KOVREL_MATH_BENCH(Exp2, Libmvec, LaneLoop<_ZGVdN8v_exp2f>)
KOVREL_MATH_BENCH(Exp2, Scalar, ScalarLoop<VM::Exp2>)
KOVREL_MATH_BENCH(Exp2, Lanes, LaneLoop<VM::Exp2x8>)
KOVREL_MATH_BENCH(PowOfE, Glibc, ScalarLoop<GlibcPowOfE>)
KOVREL_MATH_BENCH(PowOfE, Libmvec, LaneLoop<LibmvecPowOfE>)
KOVREL_MATH_BENCH(PowOfE, Scalar, ScalarLoop<VM::PowOfE>)
KOVREL_MATH_BENCH(PowOfE, Lanes, LaneLoop<VM::PowOfE8>)
KOVREL_MATH_BENCH(Pow3, Glibc, ScalarLoop<GlibcPow3>)
KOVREL_MATH_BENCH(Pow3, Libmvec, LaneLoop<LibmvecPow3>)
KOVREL_MATH_BENCH(Pow3, Scalar, ScalarLoop<VM::Pow3>)
KOVREL_MATH_BENCH(Pow3, Lanes, LaneLoop<VM::Pow3x8>)
#undef KOVREL_MATH_BENCH

}  // namespace
