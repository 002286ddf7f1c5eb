// MotionData: the 88-byte core record of one motion and its clock.
//
// MotionData.Update(time) is the one timing routine every motion passes
// through. From the new clock value and the configuration it works out the
// completed loops c, whether the motion waits for its delay, runs or is
// complete, and the loop progress p, then eases p by the loop type:
//
//   Duration > 0, Once      A: s = time - Delay;  c = clamp(floor(s / Duration))
//   Duration > 0, EachLoop  B: cycle L = Delay + Duration; c = clamp(floor(t / L))
//   Duration <= 0, Once or Delay == 0           C: complete once time > Delay
//   Duration <= 0, EachLoop, Delay != 0          D: c = clamp(floor(t / Delay))
//
// Arithmetic is 64-bit unless marked 32-bit; Duration and Delay are widened
// where they meet a 64-bit value. The result depends only on the new time and
// the configuration: the previous status and loop count are only copied.
//
// MotionData<TValue, TOptions> is one element of the host's motion array:
// Core, StartValue, EndValue, Options, padded to a multiple of 8 bytes.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Collections/NativeAnimationCurve.h"
#include "Runtime/Ease.h"
#include "Runtime/EaseUtility.h"
#include "Runtime/IMotionAdapter.h"
#include "Runtime/Internal/Remainder.h"

namespace Kovrel {

enum class MotionStatus : uint8_t { None = 0, Pending = 1, Delayed = 2, Running = 3, Completed = 4, Stopped = 5, Released = 6 };
enum class TimeKind : uint8_t { Kind0 = 0, Kind1 = 1, Kind2 = 2 };
enum class DelayType : uint8_t { Once = 0, EachLoop = 1 };  // every non-zero value is EachLoop
enum class LoopType : uint8_t { Repeat = 0, Invert = 1, Accumulate = 2, Rewind = 3 };  // above 3: Repeat

namespace MotionMath {

// floor(x) as signed 32-bit; out of range and NaN give -2147483648 (the
// conversion instruction's own "integer indefinite" value).
inline int32_t Floor32(double x) { return _mm_cvttsd_si32(_mm_set_sd(std::floor(x))); }

// 0 for x <= 0, x inside (0, 1), 1 for x >= 1 and for NaN.
inline double Clamp01(double x) {
    if (x <= 0.0) return 0.0;
    if (x < 1.0) return x;
    return 1.0;
}

// Cases A, B and C of the clock (Duration > 0, DelayType Once or EachLoop;
// Duration <= 0 with Once or Delay == 0) for four motions at a time in AVX2
// lanes (four doubles, four 32-bit integers or floats). A lane is used only
// for records whose new time and Delay are finite and whose Duration is
// finite and positive or, case C, not NaN and <= 0; an EachLoop lane also
// needs a cycle L = Duration + Delay (32-bit sum) that is finite and positive
// and a time for which Fmod64 takes its fast case (t < 2^990, t < L 2^52).
// For them every step below is the IEEE operation MotionData::Update
// performs, in the same order and precision (sub, div, floor, truncating
// conversion, integer min/max, 32-bit product, sub, div, compares, and
// Fmod64's fast case step by step), so each lane holds the scalar clock's
// bits. No NaN can arise from such inputs, so no operand order question
// either.
//
//   A: s = time - Delay;  n = floor32(s / Duration)
//      x = (s - (float)(Duration * (float)c)) / Duration;  d = s
//   B: t = max(time, +0);  n = floor32(t / L)
//      m = Fmod64(t, L) - Delay;  x = m / Duration;  d = m
//   c = clamp(n);  completed = Loops >= 0 && c >= Loops
//   p = completed ? 1 : clamp01(x)
//   C: completed = Loops >= 0 && s > 0;  c = completed ? Loops : 0
//      p = completed ? 1 : 0;  d = s
//   odd = (c + (p == 1)) & 1
//   progress = (float)(odd && Rewind ? 1 - p : Accumulate ? fmod(p, 1) : p)
//              (fmod(p, 1) is p, or 0 at p == 1, for p in [0, 1])
//   status = completed ? Completed : (d < 0 || time < 0) ? Delayed : Running
//
// A and B share one division for n (dividend s or t, divisor Duration or L,
// chosen per lane) and one for x.
struct Clock4 {
    __m128 progress;  // loop progress to ease (narrowed)
    __m128i loops;    // c, the full 32-bit count
    __m128i odd;      // all ones where c + trunc(p) is odd
    __m128i status;   // MotionStatus

    // time, delay and duration as doubles (Delay and Duration widened),
    // durationF the 32-bit Duration, cycle the widened 32-bit sum
    // Duration + Delay, loopCount the Loops fields; eachLoop, rewind and
    // accumulate all ones where the lane is case B, LoopType is Rewind or
    // Accumulate; instant all ones where the lane is case C. With
    // AnyEachLoop false no lane is case B: the remainder and the case selects
    // are left out (a block of Once records); with AnyInstant false no lane
    // is case C.
    template <bool AnyEachLoop, bool AnyInstant>
    [[gnu::always_inline]] Clock4(std::bool_constant<AnyEachLoop>, std::bool_constant<AnyInstant>, __m256d time,
                                  __m256d delay, __m256d duration, __m128 durationF, __m256d cycle,
                                  __m128i loopCount, __m128i eachLoop, __m128i instant, __m128i rewind,
                                  __m128i accumulate) {
        const __m256d zero = _mm256_setzero_pd();
        const __m256d one = _mm256_set1_pd(1.0);
        const __m128i zeroI = _mm_setzero_si128();
        const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        // A 64-bit lane mask as a 32-bit lane mask.
        const auto narrowMask = [&](__m256d mask) {
            return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), lowHalves));
        };
        const __m256d caseB = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(eachLoop));
        // a where the lane is case A, b where it is case B.
        const auto byCase = [&](__m256d a, __m256d b) {
            if constexpr (AnyEachLoop) {
                return _mm256_blendv_pd(a, b, caseB);
            } else {
                return a;
            }
        };
        const __m256d s = _mm256_sub_pd(time, delay);
        const __m256d t = _mm256_blendv_pd(zero, time, _mm256_cmp_pd(time, zero, _CMP_GT_OQ));  // time > 0 ? time : +0
        const __m256d quotient = _mm256_div_pd(byCase(s, t), byCase(duration, cycle));
        const __m128i n = _mm256_cvttpd_epi32(_mm256_round_pd(quotient, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        __m256d m = s;  // case B: Fmod64(t, L) - Delay
        if constexpr (AnyEachLoop) m = _mm256_sub_pd(RemainderFast(t, cycle, quotient), delay);
        // GetClampedCompletedLoops: endless max(n, 0); else max(min(n, Loops), 0).
        const __m128i endless = _mm_cmplt_epi32(loopCount, zeroI);
        __m128i c = _mm_max_epi32(_mm_blendv_epi8(_mm_min_epi32(n, loopCount), n, endless), zeroI);
        __m128i completed = _mm_xor_si128(_mm_or_si128(endless, _mm_cmpgt_epi32(loopCount, c)), _mm_set1_epi32(-1));
        // w = Duration x c in 32 bits, widened; clamp01((s - w) / Duration).
        const __m128 w = _mm_mul_ps(durationF, _mm_cvtepi32_ps(c));
        const __m256d x = _mm256_div_pd(byCase(_mm256_sub_pd(s, _mm256_cvtps_pd(w)), m), duration);
        __m256d p = _mm256_blendv_pd(one, x, _mm256_cmp_pd(x, one, _CMP_LT_OQ));
        p = _mm256_blendv_pd(p, zero, _mm256_cmp_pd(x, zero, _CMP_LE_OQ));
        p = _mm256_blendv_pd(p, one, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(completed)));
        if constexpr (AnyInstant) {  // case C: c, completion and p from Loops and s > 0 alone
            const __m128i done = _mm_andnot_si128(endless, narrowMask(_mm256_cmp_pd(s, zero, _CMP_GT_OQ)));
            c = _mm_blendv_epi8(c, _mm_and_si128(loopCount, done), instant);
            completed = _mm_blendv_epi8(completed, done, instant);
            p = _mm256_blendv_pd(p, _mm256_and_pd(one, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(done))),
                                 _mm256_castsi256_pd(_mm256_cvtepi32_epi64(instant)));
        }
        // Parity of c + trunc(p): c - (-1) where p == 1.
        const __m128i atOne = narrowMask(_mm256_cmp_pd(p, one, _CMP_EQ_OQ));
        odd = _mm_cmpeq_epi32(_mm_and_si128(_mm_sub_epi32(c, atOne), _mm_set1_epi32(1)), _mm_set1_epi32(1));
        const __m256d wrapped = _mm256_andnot_pd(
            _mm256_and_pd(_mm256_cmp_pd(p, one, _CMP_EQ_OQ), _mm256_castsi256_pd(_mm256_cvtepi32_epi64(accumulate))), p);
        const __m128 forward = _mm256_cvtpd_ps(wrapped);
        const __m128 backward = _mm256_cvtpd_ps(_mm256_sub_pd(one, p));
        progress = _mm_blendv_ps(forward, backward, _mm_castsi128_ps(_mm_and_si128(odd, rewind)));
        // Status: Completed, else Delayed while s < 0 or time < 0, else Running.
        const __m128i delayed =
            narrowMask(_mm256_or_pd(_mm256_cmp_pd(byCase(s, m), zero, _CMP_LT_OQ),
                                    _mm256_cmp_pd(time, zero, _CMP_LT_OQ)));
        status = _mm_blendv_epi8(_mm_set1_epi32(static_cast<int32_t>(MotionStatus::Running)),
                                 _mm_set1_epi32(static_cast<int32_t>(MotionStatus::Delayed)), delayed);
        status = _mm_blendv_epi8(status, _mm_set1_epi32(static_cast<int32_t>(MotionStatus::Completed)), completed);
        loops = c;
    }

    // Fmod64(x, y)'s fast case for x >= +0, y > 0 and q = x / y (see
    // Remainder.h): x for x < y, else r = (x - p) - e with p + e = trunc(q) y
    // exactly (Dekker's product), plus y where r < 0; the sign of x (+) is
    // the result's. Lanes outside the fast case give garbage, unused.
    [[gnu::always_inline]] static __m256d RemainderFast(__m256d x, __m256d y, __m256d q) {
        const __m256d split = _mm256_set1_pd(Fmod64Limits::kSplit);
        const __m256d qt = _mm256_round_pd(q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d p = _mm256_mul_pd(qt, y);
        const __m256d qc = _mm256_mul_pd(split, qt);
        const __m256d qHigh = _mm256_sub_pd(qc, _mm256_sub_pd(qc, qt));
        const __m256d qLow = _mm256_sub_pd(qt, qHigh);
        const __m256d yc = _mm256_mul_pd(split, y);
        const __m256d yHigh = _mm256_sub_pd(yc, _mm256_sub_pd(yc, y));
        const __m256d yLow = _mm256_sub_pd(y, yHigh);
        // e = ((qHigh yHigh - p) + qHigh yLow + qLow yHigh) + qLow yLow, left to right
        __m256d e = _mm256_sub_pd(_mm256_mul_pd(qHigh, yHigh), p);
        e = _mm256_add_pd(e, _mm256_mul_pd(qHigh, yLow));
        e = _mm256_add_pd(e, _mm256_mul_pd(qLow, yHigh));
        e = _mm256_add_pd(e, _mm256_mul_pd(qLow, yLow));
        __m256d r = _mm256_sub_pd(_mm256_sub_pd(x, p), e);
        r = _mm256_blendv_pd(r, _mm256_add_pd(r, y), _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ));
        r = _mm256_andnot_pd(_mm256_set1_pd(-0.0), r);  // copysign(r, x), x positive or +0
        return _mm256_blendv_pd(r, x, _mm256_cmp_pd(x, y, _CMP_LT_OQ));
    }
};

}  // namespace MotionMath

// MotionData<> is the core record; MotionData<TValue, TOptions> is one
// element of a typed motion array, with the core as its first field.
template <class TValue = void, class TOptions = void>
struct MotionData;

template <>
struct MotionData<void, void> {
    uint8_t Status;                  // 0: MotionStatus
    uint8_t PreviousStatus;          // 1: Status when the last Update began
    uint8_t KeepAfterCompletion;     // 2: bool (non-zero = set); job only
    uint8_t SkipUpdate;              // 3: bool (bit 0); job only
    uint16_t CompletedLoops;         // 4: low 16 bits of the clamped loop count
    uint16_t PreviousCompletedLoops; // 6: CompletedLoops when the last Update began
    double Time;                     // 8: motion clock, delay included; may be negative
    float Speed;                     // 16: factor on the time step; job only
    uint8_t unused20[4];             // 20: neither read nor written
    float Duration;                  // 24: one loop, delay excluded; <= 0 is instant
    int32_t Ease;                    // 28: Ease; 31 selects AnimationCurve
    Collections::NativeAnimationCurve AnimationCurve;  // 32: 40 bytes
    uint8_t TimeKind;                // 72: which delta time advances the motion
    uint8_t unused73[3];             // 73: neither read nor written
    float Delay;                     // 76: before the first loop or before every loop
    int32_t Loops;                   // 80: negative = endless
    uint8_t DelayType;               // 84: DelayType
    uint8_t LoopType;                // 85: LoopType
    uint8_t unused86[2];             // 86: tail

    double TimeSinceStart() const { return Time - static_cast<double>(Delay); }

    int32_t GetClampedCompletedLoops(int32_t count) const {
        if (Loops < 0) return count > 0 ? count : 0;
        const int32_t limited = count < Loops ? count : Loops;
        return limited > 0 ? limited : 0;
    }

    float GetEasedValue(float value) const {
        if (Ease == static_cast<int32_t>(Kovrel::Ease::AnimationCurve)) return AnimationCurve.Evaluate(value);
        return EaseUtility::Evaluate(value, static_cast<Kovrel::Ease>(Ease));
    }

    void Update(double time, float& progress) {
        using MotionMath::Clamp01;
        using MotionMath::Floor32;

        // 1. Keep what the last update left, then store the clock.
        PreviousCompletedLoops = CompletedLoops;
        PreviousStatus = Status;
        Time = time;

        // 2. Negative times and NaN count as 0 for the EachLoop cases.
        const double t = time > 0.0 ? time : 0.0;

        // 3. Completed loops c, completion, loop progress p, delay.
        int32_t c;
        bool completed;
        double p;
        bool inDelay;
        const bool once = DelayType == static_cast<uint8_t>(Kovrel::DelayType::Once);
        if (!(Duration <= 0.0f)) {
            const double duration = Duration;
            if (once) {  // A
                const double s = TimeSinceStart();
                c = GetClampedCompletedLoops(Floor32(s / duration));
                inDelay = s < 0.0;
                completed = Loops >= 0 && c >= Loops;
                if (completed) {
                    p = 1.0;
                } else {
                    const float w = Duration * static_cast<float>(c);  // 32-bit product
                    p = Clamp01((s - static_cast<double>(w)) / duration);
                }
            } else {  // B
                const double cycle = static_cast<double>(Duration + Delay);  // 32-bit sum
                const double m = Fmod64(t, cycle) - static_cast<double>(Delay);
                c = GetClampedCompletedLoops(Floor32(t / cycle));
                inDelay = m < 0.0;
                completed = Loops >= 0 && c >= Loops;
                p = completed ? 1.0 : Clamp01(m / duration);
            }
        } else if (once || Delay == 0.0f) {  // C
            const double sinceStart = TimeSinceStart();
            completed = Loops >= 0 && sinceStart > 0.0;
            c = completed ? Loops : 0;
            p = completed ? 1.0 : 0.0;
            inDelay = sinceStart < 0.0;
        } else {  // D (a NaN Delay lands here)
            c = GetClampedCompletedLoops(Floor32(t / static_cast<double>(Delay)));
            completed = Loops >= 0 && c >= Loops;
            p = completed ? 1.0 : 0.0;
            inDelay = !completed;
        }

        // 4. The field keeps the low 16 bits.
        CompletedLoops = static_cast<uint16_t>(static_cast<uint32_t>(c));

        // 5. Ease by loop type. Parity of c + trunc(p), trunc(p) = 1 only at p == 1.
        const bool odd = ((static_cast<uint32_t>(c) + (p == 1.0 ? 1u : 0u)) & 1u) != 0;
        float value;
        switch (LoopType) {
            case static_cast<uint8_t>(Kovrel::LoopType::Invert):
                value = GetEasedValue(static_cast<float>(p));
                if (odd) value = 1.0f - value;
                break;
            case static_cast<uint8_t>(Kovrel::LoopType::Accumulate): {
                const float endValue = Ease == static_cast<int32_t>(Kovrel::Ease::AnimationCurve)
                                           ? AnimationCurve.Evaluate(1.0f)
                                           : 1.0f;
                const float accumulated = endValue * static_cast<float>(c);
                value = GetEasedValue(static_cast<float>(Fmod64(p, 1.0))) + accumulated;
                break;
            }
            case static_cast<uint8_t>(Kovrel::LoopType::Rewind):
                value = odd ? GetEasedValue(static_cast<float>(1.0 - p)) : GetEasedValue(static_cast<float>(p));
                break;
            default:
                value = GetEasedValue(static_cast<float>(p));
                break;
        }
        progress = value;

        // 6. Status.
        if (completed) {
            Status = static_cast<uint8_t>(MotionStatus::Completed);
        } else if (inDelay || Time < 0.0) {
            Status = static_cast<uint8_t>(MotionStatus::Delayed);
        } else {
            Status = static_cast<uint8_t>(MotionStatus::Running);
        }
    }
};
static_assert(sizeof(MotionData<>) == 88 && alignof(MotionData<>) == 8);
static_assert(offsetof(MotionData<>, Status) == 0 && offsetof(MotionData<>, PreviousStatus) == 1 &&
              offsetof(MotionData<>, KeepAfterCompletion) == 2 && offsetof(MotionData<>, SkipUpdate) == 3 &&
              offsetof(MotionData<>, CompletedLoops) == 4 && offsetof(MotionData<>, PreviousCompletedLoops) == 6 &&
              offsetof(MotionData<>, Time) == 8 && offsetof(MotionData<>, Speed) == 16 &&
              offsetof(MotionData<>, Duration) == 24 && offsetof(MotionData<>, Ease) == 28 &&
              offsetof(MotionData<>, AnimationCurve) == 32 && offsetof(MotionData<>, TimeKind) == 72 &&
              offsetof(MotionData<>, Delay) == 76 && offsetof(MotionData<>, Loops) == 80 &&
              offsetof(MotionData<>, DelayType) == 84 && offsetof(MotionData<>, LoopType) == 85);

// One element of the host's motion array for one value type.
template <class TValue, class TOptions>
struct MotionData {
    MotionData<> Core;     // 0: clock and configuration
    TValue StartValue;   // 88: value at progress 0 (rest value of punch/shake)
    TValue EndValue;     // value at progress 1 (strength of punch/shake)
    TOptions Options;    // per-type options

    // Advances Core to time and returns the adapter's value at the new progress.
    template <class TAdapter>
        requires IMotionAdapter<TAdapter, TValue, TOptions>
    void Update(double time, TValue& result) {
        float progress = 0.0f;
        Core.Update(time, progress);
        MotionEvaluationContext context{};
        context.Progress = progress;
        context.Time = time;
        result = TAdapter::Evaluate(StartValue, EndValue, Options, context);
    }
};

}  // namespace Kovrel
