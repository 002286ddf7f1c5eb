// The differential check of the update entries: the same records, job data
// and range split run through a real entry (kovrelcore or kovrelcore_dbg)
// and through the per-motion reference built the same way (kovrelreference,
// kovrelreference_dbg), and everything the run leaves behind is compared bit
// for bit: records, outputs, the completed list (its length, its slots in
// list order) and the abort (type, message).
//
//   DiffSetup setup;  setup.options.workers = 1;  setup.options.rangeSize = 3;
//   std::string d = UpdateDifferences<K>(records, setup);   // "" when equal
//
// With one worker every run is deterministic and all of it is compared. With
// several workers the interleaving decides the list order and which of
// several failing indices aborts first, so there only runs without an abort
// are compared, with the list sorted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "refhost/ReferenceHost.h"

namespace testing_support {

struct DiffSetup {
    double deltaTime[3] = {0.1, 0.25, -0.05};
    int32_t outputLength = -1;    // elements of Output; -1: one per record
    int32_t outputMaxIndex = -1;  // highest writable index when the host does not restrict; -1: length - 1
    int32_t listCapacity = -1;    // -1: one slot per record
    int32_t listLength = 0;       // the completed list's length before the run
    bool brokenOutputHandle = false;
    bool brokenListHandle = false;
    bool allowDenied = false;     // the host allows every check the inline test denies
    refhost::RunOptions options;
};

struct RunOutcome {
    std::vector<uint8_t> records;
    std::vector<uint8_t> output;
    std::vector<int32_t> completed;  // every slot of the list's storage
    int32_t listLength = 0;
    bool aborted = false;
    std::string abortType;
    std::string abortMessage;
};

struct DiffHandles {
    Kovrel::AtomicSafetyHandle good;
    Kovrel::AtomicSafetyHandle broken;
    static const DiffHandles& Get() {
        static const DiffHandles handles = [] {
            auto& host = refhost::Host::Instance();
            DiffHandles h{host.CreateHandle(), host.CreateHandle()};
            host.InvalidateHandle(h.broken);
            return h;
        }();
        return handles;
    }
};

template <class K>
RunOutcome RunUpdateEntry(refhost::UpdateEntry entry, std::vector<typename K::Record> records, const DiffSetup& setup) {
    using Value = typename K::Value;
    using Job = typename K::Harness::Job;
    const int32_t count = static_cast<int32_t>(records.size());
    const int32_t outputLength = setup.outputLength < 0 ? count : setup.outputLength;
    const int32_t capacity = setup.listCapacity < 0 ? count : setup.listCapacity;

    std::vector<Value> output(static_cast<size_t>(std::max(outputLength, 1)));
    std::memset(static_cast<void*>(output.data()), 0xCD, output.size() * sizeof(Value));
    std::vector<int32_t> completed(static_cast<size_t>(std::max(capacity, 1)), -7);
    Kovrel::NativeListHeader list{completed.data(), setup.listLength, capacity};

    const DiffHandles& handles = DiffHandles::Get();
    Job job;
    std::memset(static_cast<void*>(&job), 0, sizeof(job));
    job.Motions = records.data();
    job.DeltaTime0 = setup.deltaTime[0];
    job.DeltaTime1 = setup.deltaTime[1];
    job.DeltaTime2 = setup.deltaTime[2];
    job.CompletedIndexList.listData = &list;
    job.CompletedIndexList.safety = setup.brokenListHandle ? handles.broken : handles.good;
    job.Output.buffer = output.data();
    job.Output.length = outputLength;
    job.Output.minIndex = 0;
    job.Output.maxIndex = setup.outputMaxIndex < 0 ? outputLength - 1 : setup.outputMaxIndex;
    job.Output.safety = setup.brokenOutputHandle ? handles.broken : handles.good;

    RunOutcome outcome;
    refhost::Host::Instance().AllowDeniedChecks(setup.allowDenied);
    try {
        refhost::Host::Instance().RunParallelFor(entry, &job, sizeof(job), count, setup.options);
    } catch (const refhost::HostAbort& abort) {
        outcome.aborted = true;
        outcome.abortType = abort.typeName();
        outcome.abortMessage = abort.message();
    }
    refhost::Host::Instance().AllowDeniedChecks(false);
    const auto* bytes = reinterpret_cast<const uint8_t*>(records.data());
    outcome.records.assign(bytes, bytes + records.size() * sizeof(typename K::Record));
    const auto* out = reinterpret_cast<const uint8_t*>(output.data());
    outcome.output.assign(out, out + output.size() * sizeof(Value));
    outcome.completed = completed;
    outcome.listLength = list.length;
    return outcome;
}

template <class K>
refhost::UpdateEntry UpdateEntryOf(const char* library, const char* prefix) {
    return refhost::Deliverable::Load(library).Entry<refhost::UpdateEntry>(
        (std::string(prefix) + K::kAdapter).c_str());
}

// "" when both outcomes agree; else the first difference.
template <class K>
std::string CompareOutcomes(RunOutcome a, RunOutcome b, bool deterministic) {
    std::ostringstream d;
    if (a.aborted != b.aborted || (deterministic && (a.abortType != b.abortType || a.abortMessage != b.abortMessage))) {
        d << "abort: " << (a.aborted ? a.abortType + ": " + a.abortMessage : std::string("none")) << " | reference "
          << (b.aborted ? b.abortType + ": " + b.abortMessage : std::string("none"));
        return d.str();
    }
    if (!deterministic && a.aborted) return "";
    const size_t stride = sizeof(typename K::Record);
    for (size_t i = 0; i < a.records.size(); ++i) {
        if (a.records[i] != b.records[i]) {
            d << "record " << i / stride << " byte " << i % stride << ": " << int{a.records[i]} << " | reference "
              << int{b.records[i]};
            return d.str();
        }
    }
    const size_t element = sizeof(typename K::Value);
    for (size_t i = 0; i < a.output.size(); ++i) {
        if (a.output[i] != b.output[i]) {
            const size_t at = i - i % element;
            d << "output element " << i / element << ":" << std::hex;
            for (size_t k = at; k < at + element; ++k) d << " " << int{a.output[k]};
            d << " | reference";
            for (size_t k = at; k < at + element; ++k) d << " " << int{b.output[k]};
            return d.str();
        }
    }
    if (a.listLength != b.listLength) {
        d << "list length " << a.listLength << " | reference " << b.listLength;
        return d.str();
    }
    if (!deterministic) {
        std::sort(a.completed.begin(), a.completed.end());
        std::sort(b.completed.begin(), b.completed.end());
    }
    if (a.completed != b.completed) return "completed list";
    return "";
}

// Runs records through kovrelcore and kovrelcore_dbg and through the
// reference built the same way; "" when every outcome matches.
template <class K>
std::string UpdateDifferences(const std::vector<typename K::Record>& records, const DiffSetup& setup) {
    static const refhost::UpdateEntry core = UpdateEntryOf<K>("kovrelcore", "Kovrel_MotionUpdateJob_");
    static const refhost::UpdateEntry coreDbg = UpdateEntryOf<K>("kovrelcore_dbg", "Kovrel_MotionUpdateJob_");
    static const refhost::UpdateEntry reference =
        UpdateEntryOf<K>("kovrelreference", "KovrelReference_MotionUpdateJob_");
    static const refhost::UpdateEntry referenceDbg =
        UpdateEntryOf<K>("kovrelreference_dbg", "KovrelReference_MotionUpdateJob_");
    const bool deterministic = setup.options.workers == 1;
    std::string d = CompareOutcomes<K>(RunUpdateEntry<K>(core, records, setup),
                                       RunUpdateEntry<K>(reference, records, setup), deterministic);
    if (!d.empty()) return "kovrelcore: " + d;
    d = CompareOutcomes<K>(RunUpdateEntry<K>(coreDbg, records, setup), RunUpdateEntry<K>(referenceDbg, records, setup),
                           deterministic);
    if (!d.empty()) return "kovrelcore_dbg: " + d;
    return "";
}

}  // namespace testing_support
