// Fuzz target: the batched update entries against the per-motion reference.
// The input picks one of the 21 entries, 1 to 24 records of arbitrary bytes
// (the animation curve's key list is set to a host list of arbitrary keys,
// sometimes behind a denied safety handle; a tweak byte per record favours
// meaningful statuses, delay, loop and time kinds, and the curve as ease),
// arbitrary delta times, and the job's surroundings: an Output shorter than
// the array or with a narrower writable range, denied Output or list
// handles, a short or partly filled completed list, the range size and
// (sometimes) several workers. The run goes through kovrelcore and
// kovrelcore_dbg and through the reference built the same way; any
// difference in records, outputs, completed list or abort is a finding
// (testing/UpdateDifferential.h).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "testing/FuzzSupport.h"
#include "testing/UpdateDifferential.h"
#include "testing/UpdateJobHarness.h"

namespace {

using namespace Kovrel;

#define KOVREL_DIFF_KIND(Adapter, TValue, TOptions, ...)                                     \
    struct Adapter##Kind {                                                                   \
        using Value = TValue;                                                                \
        using Options = TOptions;                                                            \
        using Harness = testing_support::UpdateJobHarness<TValue, TOptions, Adapters::Adapter>; \
        using Record = typename Harness::Record;                                             \
        static constexpr const char* kAdapter = #Adapter;                                    \
    };
KOVREL_UPDATE_ENTRIES(KOVREL_DIFF_KIND)
#undef KOVREL_DIFF_KIND

struct CurveFixture {
    Collections::KeyframeListData listData{};
    std::vector<Keyframe> keys;
};

template <class K>
void FuzzEntry(fuzzing::Input& in) {
    using Record = typename K::Record;
    static CurveFixture curve;
    const auto& handles = testing_support::DiffHandles::Get();

    const uint8_t shape = in.Byte();
    const int32_t count = 1 + in.Byte() % 24;
    curve.keys.assign(in.Byte() % 6, Keyframe{});
    for (Keyframe& k : curve.keys) in.Bytes(&k, sizeof(k));
    curve.listData.ptr = curve.keys.empty() ? nullptr : curve.keys.data();
    curve.listData.length = static_cast<int32_t>(curve.keys.size());
    const bool brokenCurve = (shape & 0x80) != 0 && (in.Byte() & 7) == 0;

    std::vector<Record> records(static_cast<size_t>(count));
    for (Record& r : records) {
        in.Bytes(&r, sizeof(Record));
        r.Core.AnimationCurve.Keyframes.safety = brokenCurve ? handles.broken : handles.good;
        r.Core.AnimationCurve.Keyframes.listData = &curve.listData;
        const uint8_t tweak = in.Byte();
        if ((tweak & 1) != 0) r.Core.Status = static_cast<uint8_t>((tweak >> 1) % 8);  // favour meaningful values
        if ((tweak & 0x10) != 0) r.Core.DelayType = 0;
        if ((tweak & 0x20) != 0) r.Core.LoopType &= 3;
        if ((tweak & 0x40) != 0) r.Core.TimeKind &= 3;
        if ((tweak & 0x80) != 0) r.Core.Ease = static_cast<int32_t>(Ease::AnimationCurve);
    }

    testing_support::DiffSetup setup;
    setup.deltaTime[0] = in.Value<double>();
    setup.deltaTime[1] = in.Value<double>();
    setup.deltaTime[2] = in.Value<double>();
    setup.options.workers = (shape & 0x40) != 0 ? 2 + in.Byte() % 3 : 1;
    setup.options.rangeSize = in.Byte() % 18;
    if ((shape & 1) != 0) setup.outputLength = count - 1 - in.Byte() % count;
    if ((shape & 2) != 0) {
        setup.options.restrictOutput = false;
        setup.outputMaxIndex = in.Byte() % count;
    }
    if ((shape & 4) != 0) setup.listCapacity = in.Byte() % (count + 1);
    if ((shape & 8) != 0) setup.listLength = in.Byte() % (count + 1);
    setup.brokenOutputHandle = (shape & 0x30) == 0x10;
    setup.brokenListHandle = (shape & 0x30) == 0x20;

    const std::string difference = testing_support::UpdateDifferences<K>(records, setup);
    if (!difference.empty()) fuzzing::Finding(std::string(K::kAdapter) + ": " + difference);
    if (refhost::Host::Instance().LastRunTempBlocksLeft() != 0) fuzzing::Finding("temporary memory left by a run");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Input in(data, size);
    int selector = in.Byte() % 21;
#define KOVREL_DIFF_FUZZ_ENTRY(Adapter, ...) \
    if (selector-- == 0) {                   \
        FuzzEntry<Adapter##Kind>(in);        \
        return 0;                            \
    }
    KOVREL_UPDATE_ENTRIES(KOVREL_DIFF_FUZZ_ENTRY)
#undef KOVREL_DIFF_FUZZ_ENTRY
    return 0;
}
