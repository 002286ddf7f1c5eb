// Fuzz target: every update entry of kovrelcore with arbitrary record bytes
// for a small array of motions, arbitrary delta times, statuses and flags,
// run through the reference host's job system on a few workers. Pointers in
// the records (the animation curve's key list) are the host's and are set to
// a valid list of arbitrary keys; everything else is what the fuzzer gives.
//
// Afterwards: StartValue, EndValue, Options and the bytes of Core the job
// never writes are unchanged, no temporary memory is left, and the only
// aborts are the ones the interface defines.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "testing/FuzzSupport.h"

namespace {

using namespace Kovrel;

struct CurveFixture {
    AtomicSafetyHandle handle = refhost::Host::Instance().CreateHandle();
    Collections::KeyframeListData listData{};
    std::vector<Keyframe> keys;
};

template <class TValue, class TOptions, class TAdapter>
void FuzzEntry(const char* adapterName, fuzzing::Input& in) {
    using Job = MotionUpdateJob<TValue, TOptions, TAdapter>;
    using Record = typename Job::Record;
    static const refhost::UpdateEntry entry = refhost::Deliverable::Load("kovrelcore")
        .Entry<refhost::UpdateEntry>((std::string("Kovrel_MotionUpdateJob_") + adapterName).c_str());
    static CurveFixture curve;
    static const AtomicSafetyHandle outputSafety = refhost::Host::Instance().CreateHandle();
    static const AtomicSafetyHandle listSafety = refhost::Host::Instance().CreateHandle();

    const int32_t count = 1 + in.Byte() % 6;
    curve.keys.assign(in.Byte() % 6, Keyframe{});
    for (Keyframe& k : curve.keys) in.Bytes(&k, sizeof(k));
    curve.listData.ptr = curve.keys.empty() ? nullptr : curve.keys.data();
    curve.listData.length = static_cast<int32_t>(curve.keys.size());

    std::vector<Record> motions(count);
    for (Record& r : motions) {
        in.Bytes(&r, sizeof(Record));
        r.Core.AnimationCurve.Keyframes.safety = curve.handle;
        r.Core.AnimationCurve.Keyframes.listData = &curve.listData;
        if ((in.Byte() & 1) != 0) r.Core.Status = in.Byte() % 8;  // favour meaningful statuses
    }
    const std::vector<Record> before = motions;

    std::vector<TValue> output(count);
    std::vector<int32_t> completed(count, -1);
    NativeListHeader list{completed.data(), 0, count};
    Job job;
    std::memset(static_cast<void*>(&job), 0, sizeof(job));
    job.Motions = motions.data();
    job.DeltaTime0 = in.Value<double>();
    job.DeltaTime1 = in.Value<double>();
    job.DeltaTime2 = in.Value<double>();
    job.CompletedIndexList.listData = &list;
    job.CompletedIndexList.safety = listSafety;
    job.Output.buffer = output.data();
    job.Output.length = count;
    job.Output.maxIndex = count - 1;
    job.Output.safety = outputSafety;

    refhost::RunOptions options;
    options.workers = 1 + in.Byte() % 4;
    options.rangeSize = 1 + in.Byte() % 3;
    try {
        refhost::Host::Instance().RunParallelFor(entry, &job, sizeof(job), count, options);
    } catch (const refhost::HostAbort& abort) {
        // Room for every index and every output: no record may abort, a zero
        // hash fold of a shake or string motion included.
        fuzzing::CheckAbort(abort, {});
    }
    if (refhost::Host::Instance().LastRunTempBlocksLeft() != 0) fuzzing::Finding("temporary memory left by a run");

    for (int32_t i = 0; i < count; ++i) {
        const auto* a = reinterpret_cast<const uint8_t*>(&motions[i]);
        const auto* b = reinterpret_cast<const uint8_t*>(&before[i]);
        if (std::memcmp(a + 88, b + 88, sizeof(Record) - 88) != 0) fuzzing::Finding("record values or options written");
        // Core: only Status, PreviousStatus, CompletedLoops, PreviousCompletedLoops and Time change.
        if (std::memcmp(a + 2, b + 2, 2) != 0 || std::memcmp(a + 16, b + 16, 88 - 16) != 0)
            fuzzing::Finding("record configuration written");
    }
    if (list.length > count) fuzzing::Finding("completed list overrun");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Input in(data, size);
    int selector = in.Byte() % 21;
#define KOVREL_FUZZ_ENTRY(Adapter, TValue, TOptions, stride, endOffset, optionsOffset, uses, statics) \
    if (selector-- == 0) {                                                                            \
        FuzzEntry<TValue, TOptions, Adapters::Adapter>(#Adapter, in);                                 \
        return 0;                                                                                     \
    }
    KOVREL_UPDATE_ENTRIES(KOVREL_FUZZ_ENTRY)
#undef KOVREL_FUZZ_ENTRY
    return 0;
}
