// MotionUpdateJob<TValue, TOptions, TAdapter>: the per-frame update of one
// motion array, run by the host as a parallel-for over all motion indices.
//
// Per index i (record r, status s):
//
//   s in {Pending, Delayed, Running}        -> evaluate
//   KeepAfterCompletion: Stopped -> release, Completed -> evaluate, else nothing
//   otherwise:           Completed|Stopped -> release, else nothing
//
//   evaluate: unless SkipUpdate bit 0: newTime = Time + dt[TimeKind] * Speed
//             (64-bit), r.Update<TAdapter>(newTime) -> Output[i]
//   release:  CompletedIndexList.AddNoResize(i); Status = Released
//
// Execute(i) is that per-index body and the definition of the order of
// effects. The entry runs each handed-out range in blocks of eight indices:
//
//   gather   load the eight records' clock fields and transpose them to one
//            lane per record (the records four blocks ahead are prefetched:
//            a large array streams from memory); a record is "common" when
//            it is to be evaluated, SkipUpdate is clear, Delay and the new
//            time are finite, and either Duration is finite and > 0 with
//            DelayType Once or, for EachLoop, a cycle Duration + Delay that
//            is finite and > 0 and a remainder of the time by it in Fmod64's
//            fast case, or Duration is <= 0 with Once or Delay == 0 (the
//            instant case); its new time is computed as Execute would
//   clock    Clock4: cases A, B and C of the clock, four records per AVX2 step
//   ease     when four or more common lanes share the first common lane's
//            ease, that ease runs once over the block's lanes; the other
//            common lanes (a block of mixed eases) are filed by ease in
//            EaseUtility::EaseGroups; lanes with an AnimationCurve keep their
//            loop progress for the curve pass
//   curves   the window's curve lanes whose key list passes its safety checks
//            inline are evaluated eight at a time (NativeAnimationCurveLanes)
//            and become ordinary eased lanes
//   commit   index by index, ascending: a common record gets its Core fields,
//            the adapter's value and its output element; a common curve
//            record whose checks did not pass inline gets every Core field
//            but Status, then its curve (host checks, possible abort), then
//            Status, as MotionData<>::Update orders them; every other record
//            (release, nothing, skip, rare clock cases, non-finite values)
//            runs Execute
//
// A block with nothing filed and no curve lane is committed at once.
// Otherwise blocks wait in a window of up to kWindowBlocks blocks (on the
// stack, no allocation) until it is full or the range ends; then each ease's
// filed lanes run eight at a time in that ease's lane form, the curve pass
// runs, and the waiting blocks are committed in index order. Grouping a
// window's mixed eases and curves fills the lanes that a block of eight
// different eases would leave almost empty.
//
// Gather, clock, ease and the curve pass only read (a curve whose checks
// would call the host waits for the commit), so an abort in the commit (a
// full completed list, a curve's safety check) leaves exactly what the
// per-index order leaves: everything before the failing index done, nothing
// after it. Which path a record takes depends only on its values and its
// curve's safety handle. The block path stores outputs without per-element
// checks, so it runs only when the whole range passes Output's range and
// write checks
// (NativeArray::WritableWithoutChecks); other ranges run Execute index by
// index. String motions keep the per-index path: their adapters dominate.
// Shakes take the block path; their adapters' host hash calls come in index
// order from the commit, as Execute makes them.
#pragma once

#include <immintrin.h>

#include <cfloat>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Runtime/Collections/NativeAnimationCurveLanes.h"
#include "Runtime/IMotionAdapter.h"
#include "Runtime/Internal/MotionData.h"
#include "Runtime/Internal/VibrationHelper.h"
#include "host/FixedString.h"
#include "host/JobServices.h"
#include "host/SafetyChecks.h"

namespace Kovrel {

template <class TValue, class TOptions, class TAdapter>
    requires IMotionAdapter<TAdapter, TValue, TOptions>
struct MotionUpdateJob {
    using Record = MotionData<TValue, TOptions>;

    Record* Motions;                              // 0: element 0 of the motion array
    double DeltaTime0;                            // 8: step for TimeKind 0
    double DeltaTime1;                            // 16: step for TimeKind 1
    double DeltaTime2;                            // 24: step for TimeKind 2
    NativeListParallelWriter CompletedIndexList;  // 32: released indices
    NativeArray<TValue> Output;                   // 56: value of index i at element i

    void Execute(int32_t index) {
        Record& record = Motions[index];
        const uint8_t status = record.Core.Status;
        switch (static_cast<MotionStatus>(status)) {
            case MotionStatus::Pending:
            case MotionStatus::Delayed:
            case MotionStatus::Running:
                Evaluate(index, record);
                return;
            case MotionStatus::Completed:
                if (record.Core.KeepAfterCompletion != 0) {
                    Evaluate(index, record);
                } else {
                    Release(index, record);
                }
                return;
            case MotionStatus::Stopped:
                Release(index, record);
                return;
            default:  // None, Released and unknown values are left alone
                return;
        }
    }

    // The parallel-for entry.
    static void Run(void* jobData, void* /*additionalPtr*/, void* bufferRangePatchData, void* ranges, int32_t jobIndex) {
        auto* job = static_cast<MotionUpdateJob*>(jobData);
        if constexpr (kBatched) {
            RunParallelForRanges(jobData, bufferRangePatchData, ranges, jobIndex,
                                 [job](int32_t begin, int32_t end) { job->ExecuteRange(begin, end); });
        } else {
            RunParallelFor(jobData, bufferRangePatchData, ranges, jobIndex, [job](int32_t i) { job->Execute(i); });
        }
    }

    // Execute for every index of [begin, end), ascending.
    void ExecuteRange(int32_t begin, int32_t end) {
        if (!kBatched || !Output.WritableWithoutChecks(begin, end)) {
            for (int32_t i = begin; i < end; ++i) Execute(i);
            return;
        }
        // Job fields in locals: stores to records and outputs cannot make the
        // compiler reload them.
        Record* const motions = Motions;
        TValue* const output = Output.buffer;
        const __m256d deltaTimes = _mm256_setr_pd(DeltaTime0, DeltaTime1, DeltaTime2, 0.0);  // by TimeKind; 3: others
        // Blocks whose eases are all done by their own pass are committed at
        // once; from the first block that files lanes in the groups on,
        // blocks wait in the window until it is full or the range ends, then
        // the groups run and the waiting blocks are committed in order.
        Window window;  // plain storage, filled block by block
        window.groups.Clear();
        __builtin_memset(window.curve, 0, sizeof(window.curve));  // the curve pass reads all 32 bytes
        int32_t waiting = 0;  // blocks in the window, from index waitingFrom on
        int32_t waitingFrom = begin;
        const auto commitWaiting = [&] {
            window.groups.Run(window.progress);
            EvaluateCurves(motions + waitingFrom, waiting, window);
            for (int32_t b = 0; b < waiting; ++b) {
                const int32_t at = waitingFrom + b * kBlock;
                CommitBlock(motions, output, at, end - at < kBlock ? end - at : kBlock, window, b);
            }
            window.groups.Clear();
            waiting = 0;
        };
        for (int32_t at = begin; at < end; at += kBlock) {
            const int32_t count = end - at < kBlock ? end - at : kBlock;
            if (waiting == 0) waitingFrom = at;
            if (at + (kPrefetchBlocks + 1) * kBlock <= end) PrefetchBlock(motions + at + kPrefetchBlocks * kBlock);
            const bool filed = PrepareBlock(motions, deltaTimes, at, count, window, waiting);
            if (waiting == 0 && !filed) {
                CommitBlock(motions, output, at, count, window, 0);
                continue;
            }
            if (++waiting == kWindowBlocks) commitWaiting();
        }
        if (waiting != 0) commitWaiting();
    }

private:
    static constexpr int32_t kBlock = 8;
    static constexpr int32_t kWindowBlocks = 32;
    static constexpr int32_t kWindow = kBlock * kWindowBlocks;  // records prepared before their commit
    static constexpr int32_t kLanesForPass = 4;  // common lanes of one ease for a block pass
    static constexpr int32_t kPrefetchBlocks = 4;  // blocks between the one prefetched and the one gathered

    // The cache lines of the kBlock records from block on. A large array
    // streams from memory: the hardware prefetcher alone leaves the gather
    // waiting for its loads.
    static void PrefetchBlock(const Record* block) {
        const char* const bytes = reinterpret_cast<const char*>(block);
        for (size_t offset = 0; offset < kBlock * sizeof(Record); offset += 64) {
            _mm_prefetch(bytes + offset, _MM_HINT_T0);
        }
    }

    // What gather, clock and ease leave for the commit of one window: slot
    // b * kBlock + k belongs to lane k of block b.
    struct Window {
        alignas(32) float progress[kWindow];  // loop progress, then eased progress (common records)
        alignas(32) uint64_t heads[kWindow];  // the first 8 bytes of the new Core
        alignas(32) double times[kWindow];    // the new time
        alignas(32) float loops[kWindow];     // c as float
        uint8_t common[kWindowBlocks];        // bit k: lane k is common
        uint8_t flip[kWindowBlocks];          // bit k: 1 - v (an odd Invert loop)
        uint8_t accumulate[kWindowBlocks];    // bit k: v + c (Accumulate)
        uint8_t curve[kWindowBlocks];         // bit k: a common lane eased by its curve in the commit
        EaseUtility::EaseGroups<kWindow> groups;  // eases of the lanes no block pass took
    };

    template <class T>
    struct IsFixedStringValue : std::false_type {};
    template <int N>
    struct IsFixedStringValue<FixedString<N>> : std::true_type {};
    static constexpr bool kBatched = !IsFixedStringValue<TValue>::value;

    // Finiteness by bits (exponent not all ones): no flags, no branches.
    static bool FiniteBits(float x) { return (__builtin_bit_cast(uint32_t, x) & 0x7F800000u) != 0x7F800000u; }
    static bool FiniteBits(double x) {
        return (__builtin_bit_cast(uint64_t, x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
    }

    // True when every float or double component of v is finite (integers
    // always are).
    template <class T>
    static bool ComponentsFinite(const T& v) {
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            return FiniteBits(v);
        } else if constexpr (std::is_integral_v<T>) {
            return true;
        } else {
            static_assert(sizeof(T) % sizeof(float) == 0, "a value of float components");
            float c[sizeof(T) / sizeof(float)];
            __builtin_memcpy(c, &v, sizeof(T));
            bool finite = true;
            for (float x : c) finite &= FiniteBits(x);
            return finite;
        }
    }

    // Values whose adapter arithmetic cannot meet two NaN operands in one
    // operation. Where two different NaNs meet, the result's payload follows
    // operand order, which the compiler may choose differently in the block
    // loop than in Execute; such records take Execute.
    static bool ValuesFinite(const Record& r) {
        bool finite = ComponentsFinite(r.StartValue) && ComponentsFinite(r.EndValue);
        if constexpr (requires { r.Options.DampingRatio; }) finite = finite && ComponentsFinite(r.Options.DampingRatio);
        return finite;
    }

    // ValuesFinite for all eight records of a block; float values (start and
    // end in one 8-byte word) are tested in lanes.
    static bool BlockValuesFinite(const Record* block) {
        if constexpr (std::is_same_v<TValue, float> && std::is_same_v<TOptions, NoOptions>) {
            static_assert(offsetof(Record, EndValue) == offsetof(Record, StartValue) + sizeof(float));
            // Records k and k + 1 in one register, built from 8-byte loads by
            // shuffles (four 8-byte stores read back as one vector would
            // wait for the stores).
            const auto values = [&](int32_t k) {
                return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&block[k].StartValue)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&block[k + 1].StartValue)));
            };
            const __m256i exponent = _mm256_set1_epi32(0x7F800000);
            const auto infinite = [&](__m256i v) { return _mm256_cmpeq_epi32(_mm256_and_si256(v, exponent), exponent); };
            const __m256i low = _mm256_setr_m128i(values(0), values(2));
            const __m256i high = _mm256_setr_m128i(values(4), values(6));
            const __m256i any = _mm256_or_si256(infinite(low), infinite(high));
            return _mm256_testz_si256(any, any) != 0;
        } else {
            bool finite = true;
            for (int32_t k = 0; k < kBlock; ++k) finite &= ValuesFinite(block[k]);
            return finite;
        }
    }

    // Execute as its own function, compiled as the per-index loop compiles it.
    [[gnu::noinline]] void ExecuteOutOfLine(int32_t index) { Execute(index); }

    // The adapter's value of a committed record at its eased progress.
    static TValue Value(const Record& record, float progress, double time) {
        MotionEvaluationContext context{};
        context.Progress = progress;
        context.Time = time;
        return TAdapter::Evaluate(record.StartValue, record.EndValue, record.Options, context);
    }

    // Punch and shake adapters also take the vibration factors at the
    // progress already formed: a block forms them in lanes.
    static constexpr bool kVibration = requires(const TValue& v, const TOptions& o, const MotionEvaluationContext& c,
                                                const VibrationFactors& f) {
        { TAdapter::Evaluate(v, v, o, c, f) } -> std::same_as<TValue>;
    };

    // Value with lane k of the block's factors (when the adapter takes them).
    static TValue Value(const Record& record, float progress, double time, const float* decay, const float* cosine,
                        int32_t k) {
        if constexpr (kVibration) {
            MotionEvaluationContext context{};
            context.Progress = progress;
            context.Time = time;
            return TAdapter::Evaluate(record.StartValue, record.EndValue, record.Options, context,
                                      VibrationFactors{decay[k], cosine[k]});
        } else {
            return Value(record, progress, time);
        }
    }

    // The vibration factors of the block's records first .. first + count - 1
    // at their eased progress, lane k for record first + k (lanes past count
    // repeat the last record).
    static void BlockFactors(const Record* block, int32_t count, __m256 progress, float* decay, float* cosine) {
        static_assert(sizeof(Record) * kBlock <= INT32_MAX);
        const __m256i offsets = _mm256_mullo_epi32(
            _mm256_min_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(count - 1)),
            _mm256_set1_epi32(static_cast<int32_t>(sizeof(Record))));
        const char* const base = reinterpret_cast<const char*>(block);
        const __m256i frequency =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(base + offsetof(Record, Options.Frequency)), offsets, 1);
        const __m256 dampingRatio = _mm256_i32gather_ps(
            reinterpret_cast<const float*>(base + offsetof(Record, Options.DampingRatio)), offsets, 1);
        __m256 p, c;
        VibrationHelper::Factors8(progress, frequency, dampingRatio, p, c);
        _mm256_store_ps(decay, p);
        _mm256_store_ps(cosine, c);
    }

    // Gather, clock and the block pass of the ease for indices first ..
    // first + count - 1 (1 <= count <= kBlock) of a range whose outputs need
    // no checks, into block b of the window; reads only. True when lanes
    // were filed in the window's groups (their ease is still to run) or
    // curve lanes wait for the curve pass.
    //
    // Gather: the first 32 bytes of each Core (Status to Ease) and its bytes
    // 72 to 87 (TimeKind to LoopType) are loaded and transposed, so that each
    // field lies in one register with one lane per record.
    bool PrepareBlock(const Record* motions, __m256d deltaTimes, int32_t first, int32_t count, Window& window,
                      int32_t b) const {
        const auto at = [&](int32_t k) {
            return reinterpret_cast<const char*>(&motions[first + (k < count ? k : count - 1)]);
        };
        // 8 x 8 words of bytes 0..31: column j holds word j of every record.
        __m256i col[8];
        {
            __m256i r[8];
            KOVREL_UNROLL_LANES
            for (int32_t k = 0; k < 8; ++k) r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at(k)));
            VectorMath::Transpose8x8(r, col);
        }
        // 8 x 4 words of bytes 72..87 (records k and k + 4 share a register).
        __m256i tail[4];
        {
            __m256i r[4];
            KOVREL_UNROLL_LANES
            for (int32_t k = 0; k < 4; ++k) {
                r[k] = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at(k) + 72))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at(k + 4) + 72)), 1);
            }
            const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
            const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
            tail[0] = _mm256_unpacklo_epi64(t0, t2);
            tail[1] = _mm256_unpackhi_epi64(t0, t2);
            tail[2] = _mm256_unpacklo_epi64(t1, t3);
            tail[3] = _mm256_unpackhi_epi64(t1, t3);
        }
        const __m256i byteMask = _mm256_set1_epi32(0xFF);
        const __m256i head = col[0];  // Status, PreviousStatus, KeepAfterCompletion, SkipUpdate
        const __m256i status = _mm256_and_si256(head, byteMask);
        const __m256i keep = _mm256_and_si256(_mm256_srli_epi32(head, 16), byteMask);
        const __m256i skip = _mm256_and_si256(_mm256_srli_epi32(head, 24), _mm256_set1_epi32(1));
        const __m256i timeKind = _mm256_and_si256(tail[0], byteMask);
        const __m256i delayType = _mm256_and_si256(tail[3], byteMask);
        const __m256i loopType = _mm256_and_si256(_mm256_srli_epi32(tail[3], 8), byteMask);
        const auto is = [](__m256i a, int32_t v) { return _mm256_cmpeq_epi32(a, _mm256_set1_epi32(v)); };
        const auto atMost = [](__m256i a, int32_t v) {  // unsigned a <= v
            return _mm256_cmpeq_epi32(_mm256_min_epu32(a, _mm256_set1_epi32(v)), a);
        };
        const __m256i pendingToRunning = _mm256_sub_epi32(status, _mm256_set1_epi32(1));
        const __m256i evaluated = _mm256_or_si256(
            atMost(pendingToRunning, 2),
            _mm256_andnot_si256(is(keep, 0), is(status, static_cast<int32_t>(MotionStatus::Completed))));
        // New time: Time + dt[TimeKind] x Speed, dt 0 for unknown kinds.
        const __m256i kinds = _mm256_min_epu32(timeKind, _mm256_set1_epi32(3));
        const auto halfTimes = [&](__m128i timeLow, __m128i timeHigh, __m128i kind, __m128 speed) {
            const __m256i k64 = _mm256_slli_epi64(_mm256_cvtepu32_epi64(kind), 1);
            const __m256i pick = _mm256_or_si256(k64, _mm256_slli_epi64(_mm256_add_epi64(k64, _mm256_set1_epi64x(1)), 32));
            const __m256d dt = _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(deltaTimes), pick));
            const __m256d time = _mm256_castsi256_pd(_mm256_setr_m128i(_mm_unpacklo_epi32(timeLow, timeHigh),
                                                                       _mm_unpackhi_epi32(timeLow, timeHigh)));
            return _mm256_add_pd(time, _mm256_mul_pd(dt, _mm256_cvtps_pd(speed)));
        };
        const __m256d timeLow = halfTimes(_mm256_castsi256_si128(col[2]), _mm256_castsi256_si128(col[3]),
                                          _mm256_castsi256_si128(kinds), _mm256_castps256_ps128(_mm256_castsi256_ps(col[4])));
        const __m256d timeHigh = halfTimes(_mm256_extracti128_si256(col[2], 1), _mm256_extracti128_si256(col[3], 1),
                                           _mm256_extracti128_si256(kinds, 1),
                                           _mm256_extractf128_ps(_mm256_castsi256_ps(col[4]), 1));
        const auto finite64 = [](__m256d x) {  // exponent not all ones, as 32-bit lane masks
            const __m256i e = _mm256_set1_epi64x(0x7FF0000000000000ll);
            const __m256i m = _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_castpd_si256(x), e), e);
            return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(m, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        };
        const __m256i timeInfinite = _mm256_setr_m128i(finite64(timeLow), finite64(timeHigh));
        const __m256i floatExponent = _mm256_set1_epi32(0x7F800000);
        const __m256i delayInfinite = _mm256_cmpeq_epi32(_mm256_and_si256(tail[1], floatExponent), floatExponent);
        // Duration in (0, FLT_MAX]: bits 0x00000001 to 0x7F7FFFFF.
        const __m256i durationCommon = atMost(_mm256_sub_epi32(col[6], _mm256_set1_epi32(1)), 0x7F7FFFFE);
        // EachLoop lanes: cycle L = Duration + Delay (32-bit sum) in (0, FLT_MAX]
        // and a time inside Fmod64's fast case: t = max(time, +0) < 2^990 and
        // t < L 2^52 (finite times only; the others leave anyway). A block
        // without EachLoop records (the usual uniform scene) skips this and
        // the remainder in the clock: its lanes are case A whatever L is.
        const __m256 durationF = _mm256_castsi256_ps(col[6]);
        const __m256 delayF = _mm256_castsi256_ps(tail[1]);
        const __m256i once = is(delayType, 0);
        const bool anyEachLoop = _mm256_movemask_ps(_mm256_castsi256_ps(once)) != 0xFF;
        __m256i eachLoop = _mm256_setzero_si256();
        __m256d cycleLow = _mm256_setzero_pd();
        __m256d cycleHigh = _mm256_setzero_pd();
        if (anyEachLoop) {
            const __m256 cycleF = _mm256_add_ps(durationF, delayF);
            const __m256i cycleCommon =
                atMost(_mm256_sub_epi32(_mm256_castps_si256(cycleF), _mm256_set1_epi32(1)), 0x7F7FFFFE);
            cycleLow = _mm256_cvtps_pd(_mm256_castps256_ps128(cycleF));
            cycleHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(cycleF, 1));
            const auto remainderFast = [](__m256d time, __m256d cycle) {  // as 32-bit lane masks
                const __m256d zero = _mm256_setzero_pd();
                const __m256d t = _mm256_blendv_pd(zero, time, _mm256_cmp_pd(time, zero, _CMP_GT_OQ));
                const __m256d fast = _mm256_and_pd(
                    _mm256_cmp_pd(t, _mm256_set1_pd(Fmod64Limits::kMaxDividend), _CMP_LT_OQ),
                    _mm256_cmp_pd(t, _mm256_mul_pd(cycle, _mm256_set1_pd(Fmod64Limits::kMaxQuotient)), _CMP_LT_OQ));
                return _mm256_castsi256_si128(
                    _mm256_permutevar8x32_epi32(_mm256_castpd_si256(fast), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
            };
            eachLoop = _mm256_andnot_si256(
                once, _mm256_and_si256(cycleCommon, _mm256_setr_m128i(remainderFast(timeLow, cycleLow),
                                                                     remainderFast(timeHigh, cycleHigh))));
        }
        // Case C lanes: Duration <= 0 (not NaN), and Once or Delay == 0.
        const __m256i instant = _mm256_and_si256(
            _mm256_castps_si256(_mm256_cmp_ps(durationF, _mm256_setzero_ps(), _CMP_LE_OQ)),
            _mm256_or_si256(once, _mm256_castps_si256(_mm256_cmp_ps(delayF, _mm256_setzero_ps(), _CMP_EQ_OQ))));
        const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        __m256i common = _mm256_and_si256(_mm256_and_si256(valid, evaluated), is(skip, 0));
        common = _mm256_and_si256(
            common, _mm256_or_si256(_mm256_and_si256(durationCommon, _mm256_or_si256(once, eachLoop)), instant));
        common = _mm256_andnot_si256(_mm256_or_si256(timeInfinite, delayInfinite), common);
        const bool anyInstant = !_mm256_testz_si256(instant, common);
        const uint32_t commonMask = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(common)));
        const __m256i eases = col[7];
        const uint32_t curveMask =
            commonMask & VectorMath::LaneBits(is(eases, static_cast<int32_t>(Ease::AnimationCurve)));
        window.common[b] = static_cast<uint8_t>(commonMask);
        window.curve[b] = static_cast<uint8_t>(curveMask);
        if (commonMask == 0) return false;  // nothing for the lanes
        const bool anyCurve = curveMask != 0;

        // Clock, four lanes at a time.
        const __m256i rewind = is(loopType, static_cast<int32_t>(LoopType::Rewind));
        const __m256i accumulate = is(loopType, static_cast<int32_t>(LoopType::Accumulate));
        const auto clocks = [&](auto anyEachLoopTag, auto anyInstantTag) {
            return std::pair<MotionMath::Clock4, MotionMath::Clock4>{
                MotionMath::Clock4(anyEachLoopTag, anyInstantTag, timeLow,
                                   _mm256_cvtps_pd(_mm256_castps256_ps128(delayF)),
                                   _mm256_cvtps_pd(_mm256_castps256_ps128(durationF)),
                                   _mm256_castps256_ps128(durationF), cycleLow, _mm256_castsi256_si128(tail[2]),
                                   _mm256_castsi256_si128(eachLoop), _mm256_castsi256_si128(instant),
                                   _mm256_castsi256_si128(rewind), _mm256_castsi256_si128(accumulate)),
                MotionMath::Clock4(anyEachLoopTag, anyInstantTag, timeHigh,
                                   _mm256_cvtps_pd(_mm256_extractf128_ps(delayF, 1)),
                                   _mm256_cvtps_pd(_mm256_extractf128_ps(durationF, 1)),
                                   _mm256_extractf128_ps(durationF, 1), cycleHigh,
                                   _mm256_extracti128_si256(tail[2], 1), _mm256_extracti128_si256(eachLoop, 1),
                                   _mm256_extracti128_si256(instant, 1), _mm256_extracti128_si256(rewind, 1),
                                   _mm256_extracti128_si256(accumulate, 1))};
        };
        // Instant lanes are rare: every block with one takes the variant with
        // both cases.
        const auto [low, high] = anyInstant    ? clocks(std::true_type{}, std::true_type{})
                                 : anyEachLoop ? clocks(std::true_type{}, std::false_type{})
                                               : clocks(std::false_type{}, std::false_type{});

        // Ease: when at least kLanesForPass common lanes share the first
        // common lane's ease, that ease runs once over the block; every other
        // common lane is filed in the window's groups. Curve lanes take
        // neither: their progress waits for the curve pass as it is.
        float* const progress = window.progress + b * kBlock;
        const VectorMath::Float8 x = _mm256_setr_m128(low.progress, high.progress);
        const uint32_t easeMask = commonMask & ~curveMask;
        // The first lane of easeMask (bit 8 stands in when it is empty: lane
        // 0, and leadMask is empty anyway).
        const int32_t lead = _mm256_cvtsi256_si32(_mm256_permutevar8x32_epi32(
            eases, _mm256_set1_epi32(__builtin_ctz(easeMask | 0x100u) & 7)));
        const uint32_t leadMask = easeMask & VectorMath::LaneBits(is(eases, lead));
        // Lanes whose ease is an identity (Linear, unknown values) need no work.
        uint32_t filed = easeMask & VectorMath::LaneBits(atMost(_mm256_sub_epi32(eases, _mm256_set1_epi32(1)), 29));
        if (__builtin_popcount(leadMask) >= kLanesForPass) {
            _mm256_store_ps(progress, _mm256_blendv_ps(x.v, EaseUtility::Detail::Dispatch(x, static_cast<Ease>(lead)).v,
                                                       _mm256_castsi256_ps(VectorMath::LaneMask(leadMask))));
            filed &= ~leadMask;
        } else {
            _mm256_store_ps(progress, x.v);
        }
        const bool anyFiled = filed != 0;
        if (anyFiled) window.groups.Add8(b * kBlock, eases, filed);
        // After the ease: 1 - v on odd Invert loops, v + c (the eased value 1
        // of each completed loop, 1 x c) for Accumulate.
        const __m256i odd = _mm256_setr_m128i(low.odd, high.odd);
        const __m256i loops = _mm256_setr_m128i(low.loops, high.loops);
        window.flip[b] = static_cast<uint8_t>(
            VectorMath::LaneBits(_mm256_and_si256(odd, is(loopType, static_cast<int32_t>(LoopType::Invert)))));
        window.accumulate[b] = static_cast<uint8_t>(VectorMath::LaneBits(accumulate));
        _mm256_store_ps(window.loops + b * kBlock, _mm256_cvtepi32_ps(loops));

        // The first 8 bytes of each new Core: Status, PreviousStatus = Status,
        // the two flags as they are; CompletedLoops = c, PreviousCompletedLoops.
        const __m256i newStatus = _mm256_setr_m128i(low.status, high.status);
        const __m256i word0 = _mm256_or_si256(_mm256_and_si256(head, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u))),
                                              _mm256_or_si256(_mm256_slli_epi32(status, 8), newStatus));
        const __m256i word1 = _mm256_or_si256(_mm256_and_si256(loops, _mm256_set1_epi32(0xFFFF)),
                                              _mm256_slli_epi32(col[1], 16));
        uint64_t* const heads = window.heads + b * kBlock;
        _mm256_store_si256(reinterpret_cast<__m256i*>(heads),
                           _mm256_permute2x128_si256(_mm256_unpacklo_epi32(word0, word1),
                                                     _mm256_unpackhi_epi32(word0, word1), 0x20));
        _mm256_store_si256(reinterpret_cast<__m256i*>(heads + 4),
                           _mm256_permute2x128_si256(_mm256_unpacklo_epi32(word0, word1),
                                                     _mm256_unpackhi_epi32(word0, word1), 0x31));
        _mm256_store_pd(window.times + b * kBlock, timeLow);
        _mm256_store_pd(window.times + b * kBlock + 4, timeHigh);
        return anyFiled || anyCurve;
    }

    // The curve pass of a window's blocks 0 .. waiting - 1 (block b holds
    // records first + b * kBlock ..): every curve lane whose key list passes
    // both inline checks, write then read, as NativeAnimationCurve::Evaluate
    // makes them, gets its curve value now, eight evaluations at a time.
    // Such a lane can neither abort nor call the host, and its evaluation
    // only reads, so evaluating it before the commit changes no effect and
    // no bit. Its eased value goes into the window as an ordinary lane's:
    //   progress <- curve(progress)
    //   loops    <- curve(1) x c           (Accumulate: the commit adds it)
    // and the commit's flip (1 - v on odd Invert loops) and sum (v + loops)
    // then give CommitCurve's values with the same operations. Its curve bit
    // is cleared. A lane with a denied check keeps its bit and its loop
    // progress: the commit evaluates it in index order, host calls and abort
    // included.
    static void EvaluateCurves(const Record* first, int32_t waiting, Window& window) {
        using Collections::CurveLane;
        using Collections::NativeAnimationCurveLanes;
        CurveLane lanes[NativeAnimationCurveLanes::kLanes];
        float* targets[NativeAnimationCurveLanes::kLanes];  // where each result goes
        uint32_t scaled = 0;                                  // bit n: the target is multiplied by the result
        int32_t n = 0;
        const auto flush = [&] {
            float results[NativeAnimationCurveLanes::kLanes];
            NativeAnimationCurveLanes::Evaluate(lanes, n, results);
            for (int32_t k = 0; k < n; ++k) {
                *targets[k] = ((scaled >> k) & 1u) != 0 ? results[k] * *targets[k] : results[k];
            }
            n = 0;
            scaled = 0;
        };
        const auto add = [&](const CurveLane& lane, float* target, bool scale) {
            if (n == NativeAnimationCurveLanes::kLanes) flush();
            lanes[n] = lane;
            targets[n] = target;
            scaled |= static_cast<uint32_t>(scale) << n;
            ++n;
        };
        // The blocks with curve lanes, from one compare of the window's curve bytes.
        static_assert(sizeof(window.curve) == sizeof(__m256i));
        const __m256i curveBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window.curve));
        uint32_t blocks =
            ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(curveBytes, _mm256_setzero_si256())));
        if (waiting < kWindowBlocks) blocks &= (1u << waiting) - 1u;  // later bytes are an earlier window's
        for (; blocks != 0; blocks &= blocks - 1) {
            const int32_t b = __builtin_ctz(blocks);
            uint32_t evaluated = 0;
            for (uint32_t m = window.curve[b]; m != 0; m &= m - 1) {
                const int32_t k = __builtin_ctz(m);
                const Collections::NativeAnimationCurve& curve = first[b * kBlock + k].Core.AnimationCurve;
                const AtomicSafetyHandle& safety = curve.Keyframes.safety;
                if (!WriteAllowedInline(safety) || !ReadAllowedInline(safety)) continue;
                const Collections::KeyframeListData* data = curve.Keyframes.listData;
                CurveLane lane{data != nullptr ? data->ptr : nullptr, data != nullptr ? data->length : 0,
                               curve.PreWrapMode, curve.PostWrapMode, 1.0f};
                const int32_t slot = b * kBlock + k;
                if (((window.accumulate[b] >> k) & 1u) != 0) add(lane, &window.loops[slot], true);  // curve(1) x c
                lane.time = window.progress[slot];
                add(lane, &window.progress[slot], false);
                evaluated |= 1u << k;
            }
            window.curve[b] = static_cast<uint8_t>(window.curve[b] & ~evaluated);
        }
        if (n != 0) flush();
    }

    // The commit of block b of the window, indices first .. first + count -
    // 1, ascending: a common record gets its Core fields, the adapter's value
    // and its output element; every other record runs Execute.
    void CommitBlock(Record* motions, TValue* output, int32_t first, int32_t count, const Window& window,
                     int32_t b) {
        const uint32_t commonMask = window.common[b];
        if (commonMask == 0) {
            for (int32_t k = 0; k < count; ++k) ExecuteOutOfLine(first + k);
            return;
        }
        const __m256 v = _mm256_load_ps(window.progress + b * kBlock);
        const __m256 accumulated = _mm256_add_ps(v, _mm256_load_ps(window.loops + b * kBlock));
        const __m256 flipped =
            _mm256_blendv_ps(v, _mm256_sub_ps(_mm256_set1_ps(1.0f), v),
                             _mm256_castsi256_ps(VectorMath::LaneMask(window.flip[b])));
        const __m256 easedLanes =
            _mm256_blendv_ps(flipped, accumulated, _mm256_castsi256_ps(VectorMath::LaneMask(window.accumulate[b])));
        alignas(32) float eased[kBlock];
        _mm256_store_ps(eased, easedLanes);
        alignas(32) float decay[kBlock];
        alignas(32) float cosine[kBlock];
        if constexpr (kVibration) BlockFactors(motions + first, count, easedLanes, decay, cosine);
        const uint64_t* const heads = window.heads + b * kBlock;
        const double* const times = window.times + b * kBlock;
        const uint32_t curveMask = window.curve[b];
        if (commonMask == 0xFFu && curveMask == 0) {  // eight common records: no branch per record when their values are finite
            if (BlockValuesFinite(motions + first)) {
                // Core bytes 0..15 (the new head and time) of records k and k + 1 in one register.
                for (int32_t k = 0; k < kBlock; k += 4) {
                    const __m256i h = _mm256_load_si256(reinterpret_cast<const __m256i*>(heads + k));
                    const __m256i t = _mm256_castpd_si256(_mm256_load_pd(times + k));
                    const __m256i even = _mm256_unpacklo_epi64(h, t);  // records k, k + 2
                    const __m256i odd = _mm256_unpackhi_epi64(h, t);   // records k + 1, k + 3
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(&motions[first + k].Core), _mm256_castsi256_si128(even));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(&motions[first + k + 1].Core), _mm256_castsi256_si128(odd));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(&motions[first + k + 2].Core), _mm256_extracti128_si256(even, 1));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(&motions[first + k + 3].Core), _mm256_extracti128_si256(odd, 1));
                }
                for (int32_t k = 0; k < kBlock; ++k) {
                    output[first + k] = Value(motions[first + k], eased[k], times[k], decay, cosine, k);
                }
                return;
            }
        }
        for (int32_t k = 0; k < count; ++k) {
            const int32_t index = first + k;
            Record& record = motions[index];
            if (((commonMask >> k) & 1u) == 0 || !ValuesFinite(record)) {
                ExecuteOutOfLine(index);
                continue;
            }
            if (((curveMask >> k) & 1u) != 0) {  // its progress is known only now
                const int32_t slot = b * kBlock + k;
                const float progress =
                    CommitCurve(record.Core, heads[k], times[k], window.progress[slot], window.loops[slot],
                                ((window.flip[b] >> k) & 1u) != 0, ((window.accumulate[b] >> k) & 1u) != 0);
                output[index] = Value(record, progress, times[k]);
            } else {
                __builtin_memcpy(&record.Core, &heads[k], 8);
                record.Core.Time = times[k];
                output[index] = Value(record, eased[k], times[k], decay, cosine, k);
            }
        }
    }

    // The Core of a common curve record from its lanes' head (first 8 bytes
    // of the new Core), time, loop progress and c as float; returns the eased
    // progress. Step 5 of MotionData<>::Update: everything but Status is
    // stored first, so an abort in the curve's safety checks leaves Status
    // as it was; then the curve by loop type:
    //   Accumulate: curve(progress) + curve(1) x c   (curve(1) evaluated first)
    //   Invert:     curve(progress), 1 - that on odd loops
    //   Rewind:     curve(progress)   (progress is already 1 - p on odd loops)
    // then Status.
    static float CommitCurve(MotionData<>& core, uint64_t head, double time, float progress, float loops, bool flip,
                             bool accumulate) {
        const uint64_t beforeCurve = (head & ~uint64_t{0xFF}) | core.Status;
        __builtin_memcpy(&core, &beforeCurve, 8);
        core.Time = time;
        float value;
        if (accumulate) {
            const float accumulated = core.AnimationCurve.Evaluate(1.0f) * loops;
            value = core.AnimationCurve.Evaluate(progress) + accumulated;
        } else {
            value = core.AnimationCurve.Evaluate(progress);
            if (flip) value = 1.0f - value;
        }
        core.Status = static_cast<uint8_t>(head);
        return value;
    }

    double DeltaTimeOf(uint8_t kind) const {
        switch (kind) {
            case static_cast<uint8_t>(TimeKind::Kind0): return DeltaTime0;
            case static_cast<uint8_t>(TimeKind::Kind1): return DeltaTime1;
            case static_cast<uint8_t>(TimeKind::Kind2): return DeltaTime2;
            default: return 0.0;
        }
    }

    void Evaluate(int32_t index, Record& record) {
        if ((record.Core.SkipUpdate & 1u) != 0) return;
        const double step = DeltaTimeOf(record.Core.TimeKind) * static_cast<double>(record.Core.Speed);
        const double newTime = record.Core.Time + step;
        TValue value;
        record.template Update<TAdapter>(newTime, value);
        Output.Write(index, value);
    }

    void Release(int32_t index, Record& record) {
        CompletedIndexList.AddNoResize(index);
        record.Core.Status = static_cast<uint8_t>(MotionStatus::Released);
    }
};

}  // namespace Kovrel
