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
//   gather   read the eight records; a record is "common" when it is to be
//            evaluated, SkipUpdate is clear, DelayType is Once, the ease is
//            not AnimationCurve, LoopType is not Accumulate, Duration is
//            finite and > 0, Delay, the new time and the float components of
//            the start and end values (and a damping ratio) are finite; its
//            new time is computed as Execute would
//   clock    OnceClockBlock: case A of the clock for all eight in AVX2 lanes
//   ease     EaseUtility::Evaluate8 on the eight loop progresses
//   commit   index by index, ascending: a common record gets its Core fields,
//            the adapter's value and its output element; every other record
//            (release, nothing, skip, rare clock cases, curves) runs Execute
//
// Gather, clock and ease only read, so an abort in the commit (a full
// completed list, a curve's safety check, the shake's zero seed) leaves
// exactly what the per-index order leaves: everything before the failing
// index done, nothing after it. Which path a record takes depends only on its
// values. The block path stores outputs without per-element checks, so it
// runs only when the whole range passes Output's range and write checks
// (NativeArray::WritableWithoutChecks); other ranges run Execute index by
// index. String motions keep the per-index path: their adapter dominates.
#pragma once

#include <immintrin.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/IMotionAdapter.h"
#include "Runtime/Internal/MotionData.h"
#include "host/FixedString.h"
#include "host/JobServices.h"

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
        const double deltaTimes[3] = {DeltaTime0, DeltaTime1, DeltaTime2};
        for (int32_t first = begin; first < end; first += kBlock) {
            const int32_t count = end - first < kBlock ? end - first : kBlock;
            ExecuteBlock(motions, output, deltaTimes, first, count);
        }
    }

private:
    static constexpr int32_t kBlock = MotionMath::OnceClockBlock::kLanes;

    template <class T>
    struct IsFixedStringValue : std::false_type {};
    template <int N>
    struct IsFixedStringValue<FixedString<N>> : std::true_type {};
    static constexpr bool kBatched = !IsFixedStringValue<TValue>::value && !std::is_same_v<TOptions, ShakeOptions>;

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
        bool finite = ComponentsFinite(r.StartValue) & ComponentsFinite(r.EndValue);
        if constexpr (requires { r.Options.DampingRatio; }) finite &= ComponentsFinite(r.Options.DampingRatio);
        return finite;
    }

    // Execute as its own function, compiled as the per-index loop compiles it.
    [[gnu::noinline]] void ExecuteOutOfLine(int32_t index) { Execute(index); }

    // Indices first .. first + count - 1 (count <= kBlock) of a range whose
    // outputs need no checks.
    void ExecuteBlock(Record* motions, TValue* output, const double (&deltaTimes)[3], int32_t first, int32_t count) {
        MotionMath::OnceClockBlock clock;
        Ease eases[kBlock];
        bool common[kBlock];
        bool invert[kBlock];
#pragma GCC unroll 8
        for (int32_t k = 0; k < kBlock; ++k) {
            const Record& record = motions[first + (k < count ? k : 0)];
            const MotionData<>& core = record.Core;
            const uint8_t status = core.Status;
            const bool evaluated =
                (static_cast<uint8_t>(status - static_cast<uint8_t>(MotionStatus::Pending)) <= 2) |
                ((status == static_cast<uint8_t>(MotionStatus::Completed)) & (core.KeepAfterCompletion != 0));
            const uint8_t timeKind = core.TimeKind;
            const double step = (timeKind <= 2 ? deltaTimes[timeKind] : 0.0) * static_cast<double>(core.Speed);
            const double time = core.Time + step;
            // Duration in (0, FLT_MAX]: bits 0x00000001 to 0x7F7FFFFF.
            const bool durationCommon = __builtin_bit_cast(uint32_t, core.Duration) - 1u < 0x7F7FFFFFu;
            const bool isCommon = (k < count) & evaluated & ((core.SkipUpdate & 1u) == 0) &
                                  (core.DelayType == static_cast<uint8_t>(DelayType::Once)) &
                                  (core.Ease != static_cast<int32_t>(Ease::AnimationCurve)) &
                                  (core.LoopType != static_cast<uint8_t>(LoopType::Accumulate)) & durationCommon &
                                  FiniteBits(core.Delay) & FiniteBits(time) & ValuesFinite(record);
            common[k] = isCommon;
            invert[k] = core.LoopType == static_cast<uint8_t>(LoopType::Invert);
            // The other lanes' results are not used.
            clock.time[k] = time;
            clock.delay[k] = static_cast<double>(core.Delay);
            clock.durationF[k] = core.Duration;
            clock.duration[k] = static_cast<double>(core.Duration);
            clock.loops[k] = core.Loops;
            clock.rewind[k] = core.LoopType == static_cast<uint8_t>(LoopType::Rewind) ? -1 : 0;
            eases[k] = static_cast<Ease>(core.Ease);
        }
        clock.Compute();
        float eased[kBlock];
        EaseUtility::Evaluate8(clock.progress, eases, eased);

        for (int32_t k = 0; k < count; ++k) {
            const int32_t index = first + k;
            if (!common[k]) {
                ExecuteOutOfLine(index);
                continue;
            }
            Record& record = motions[index];
            MotionData<>& core = record.Core;
            const double time = clock.time[k];
            core.PreviousCompletedLoops = core.CompletedLoops;
            core.PreviousStatus = core.Status;
            core.Time = time;
            core.CompletedLoops = static_cast<uint16_t>(static_cast<uint32_t>(clock.completedLoops[k]));
            core.Status = static_cast<uint8_t>(clock.status[k]);
            MotionEvaluationContext context{};
            context.Progress = invert[k] && clock.odd[k] != 0 ? 1.0f - eased[k] : eased[k];
            context.Time = time;
            output[index] = TAdapter::Evaluate(record.StartValue, record.EndValue, record.Options, context);
        }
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
