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
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/IMotionAdapter.h"
#include "Runtime/Internal/MotionData.h"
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
        RunParallelFor(jobData, bufferRangePatchData, ranges, jobIndex, [job](int32_t i) { job->Execute(i); });
    }

private:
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
