// The per-motion update as it stood before the update entries ran ranges in
// blocks: one index at a time, the clock through MotionData::Update, every
// output through NativeArray::Write with its checks. It is kept here, outside
// the deliverables, as the reference the differential test and fuzz target
// hold the real entries to: same records, outputs, completed lists and aborts,
// bit for bit.
//
// Its job data has the layout of MotionUpdateJob, so one job record serves
// both.
#pragma once

#include <cstdint>

#include "Runtime/IMotionAdapter.h"
#include "Runtime/Internal/MotionData.h"
#include "host/JobServices.h"

namespace testing_support {

template <class TValue, class TOptions, class TAdapter>
struct ReferenceUpdateJob {
    using Record = Kovrel::MotionData<TValue, TOptions>;

    Record* Motions;
    double DeltaTime0;
    double DeltaTime1;
    double DeltaTime2;
    Kovrel::NativeListParallelWriter CompletedIndexList;
    Kovrel::NativeArray<TValue> Output;

    void Execute(int32_t index) {
        using Kovrel::MotionStatus;
        Record& record = Motions[index];
        switch (static_cast<MotionStatus>(record.Core.Status)) {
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
            default:
                return;
        }
    }

    static void Run(void* jobData, void*, void* bufferRangePatchData, void* ranges, int32_t jobIndex) {
        auto* job = static_cast<ReferenceUpdateJob*>(jobData);
        Kovrel::RunParallelFor(jobData, bufferRangePatchData, ranges, jobIndex, [job](int32_t i) { job->Execute(i); });
    }

private:
    double DeltaTimeOf(uint8_t kind) const {
        switch (kind) {
            case 0: return DeltaTime0;
            case 1: return DeltaTime1;
            case 2: return DeltaTime2;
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
        record.Core.Status = static_cast<uint8_t>(Kovrel::MotionStatus::Released);
    }
};

}  // namespace testing_support
