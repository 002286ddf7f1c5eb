// A motion array, its output array and completed-index list, run through one
// update entry of a deliverable by the reference host (tests, benchmarks and
// the demo all drive update entries with it).
//
//   UpdateJobHarness<float, NoOptions, FloatMotionAdapter> h("FloatMotionAdapter");
//   h.Resize(3);  h.motions[0].Core = ...;  h.deltaTime[0] = 0.5;
//   h.Run();      // poisons Output, runs all workers, rethrows an abort
//   h.output[0];  h.Completed();
//
// The string entries have their own shorthand: MakeStringHarness<N>() and
// SetStringMotion(record, start, end, ...).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "refhost/ReferenceHost.h"
#include "testing/FixedStringText.h"

namespace testing_support {

// A core record with every byte zero, then the common defaults of a motion
// that plays once over one second.
inline Kovrel::MotionData<> MakeCore(float duration = 1.0f, int32_t loops = 1) {
    Kovrel::MotionData<> core;
    std::memset(&core, 0, sizeof(core));
    core.Status = static_cast<uint8_t>(Kovrel::MotionStatus::Pending);
    core.Speed = 1.0f;
    core.Duration = duration;
    core.Loops = loops;
    return core;
}

template <class TValue, class TOptions, class TAdapter>
class UpdateJobHarness {
public:
    using Job = Kovrel::MotionUpdateJob<TValue, TOptions, TAdapter>;
    using Record = typename Job::Record;

    explicit UpdateJobHarness(const std::string& adapterName, const std::string& deliverable = "kovrelcore")
        : entry_(refhost::Deliverable::Load(deliverable)
                     .Entry<refhost::UpdateEntry>(("Kovrel_MotionUpdateJob_" + adapterName).c_str())) {
        auto& host = refhost::Host::Instance();
        outputSafety = host.CreateHandle();
        listSafety = host.CreateHandle();
    }

    // n records, all bytes zero; the completed list gets room for n indices.
    void Resize(size_t n) {
        motions.assign(n, Record{});
        for (Record& r : motions) std::memset(static_cast<void*>(&r), 0, sizeof(Record));
        output.assign(n, TValue{});
        completedStorage.assign(n, -1);
        listHeader = Kovrel::NativeListHeader{completedStorage.data(), 0, static_cast<int32_t>(n)};
    }

    void PoisonOutput(uint8_t byte = 0xCD) {
        if (!output.empty()) std::memset(static_cast<void*>(output.data()), byte, output.size() * sizeof(TValue));
    }

    Job MakeJob() {
        Job job;
        std::memset(static_cast<void*>(&job), 0, sizeof(job));
        job.Motions = motions.data();
        job.DeltaTime0 = deltaTime[0];
        job.DeltaTime1 = deltaTime[1];
        job.DeltaTime2 = deltaTime[2];
        job.CompletedIndexList.listData = &listHeader;
        job.CompletedIndexList.safety = listSafety;
        job.Output.buffer = output.data();
        job.Output.length = static_cast<int32_t>(output.size());
        job.Output.minIndex = 0;
        job.Output.maxIndex = static_cast<int32_t>(output.size()) - 1;
        job.Output.safety = outputSafety;
        return job;
    }

    // Runs the entry once over every record. Output is not poisoned here:
    // call PoisonOutput first where an untouched slot must show.
    void Run(const refhost::RunOptions& options = {}) {
        Job job = MakeJob();
        refhost::Host::Instance().RunParallelFor(entry_, &job, sizeof(job), static_cast<int32_t>(motions.size()),
                                                 options);
    }

    // Runs with a job record the test has prepared (to break one field).
    void RunWith(Job job, const refhost::RunOptions& options = {}) {
        refhost::Host::Instance().RunParallelFor(entry_, &job, sizeof(job), static_cast<int32_t>(motions.size()),
                                                 options);
    }

    // Indices appended this far, in list order.
    std::vector<int32_t> CompletedInOrder() const {
        const int32_t n = std::min(listHeader.length, listHeader.capacity);
        return std::vector<int32_t>(completedStorage.begin(), completedStorage.begin() + std::max(n, 0));
    }
    // ... and sorted.
    std::vector<int32_t> Completed() const {
        auto v = CompletedInOrder();
        std::sort(v.begin(), v.end());
        return v;
    }
    void ClearCompleted() { listHeader.length = 0; }

    refhost::UpdateEntry entry() const { return entry_; }

    std::vector<Record> motions;
    std::vector<TValue> output;
    std::vector<int32_t> completedStorage;
    Kovrel::NativeListHeader listHeader{};
    Kovrel::AtomicSafetyHandle outputSafety{};
    Kovrel::AtomicSafetyHandle listSafety{};
    double deltaTime[3] = {0.0, 0.0, 0.0};

private:
    refhost::UpdateEntry entry_;
};

// The string update entry of capacity N (Kovrel_MotionUpdateJob_FixedString<N>BytesMotionAdapter).
template <int N>
using StringMotionHarness =
    UpdateJobHarness<Kovrel::FixedString<N>, Kovrel::StringOptions, Kovrel::Adapters::FixedStringMotionAdapter<N>>;

template <int N>
StringMotionHarness<N> MakeStringHarness(const std::string& deliverable = "kovrelcore") {
    return StringMotionHarness<N>("FixedString" + std::to_string(N) + "BytesMotionAdapter", deliverable);
}

// A string motion over one second, linear, played once, from `start` to `end`.
template <class TRecord>
void SetStringMotion(TRecord& r, std::string_view start, std::string_view end, uint8_t scrambleMode = 0,
                     uint8_t richText = 0, uint32_t seed = 1, std::string_view custom = "") {
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.Core = MakeCore();
    SetText(r.StartValue, start);
    SetText(r.EndValue, end);
    r.Options.ScrambleMode = scrambleMode;
    r.Options.RichTextEnabled = richText;
    SetText(r.Options.CustomScrambleChars, custom);
    r.Options.RandomSeed = seed;
}

}  // namespace testing_support
