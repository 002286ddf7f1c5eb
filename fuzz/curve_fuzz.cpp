// Fuzz target: the standalone curve entry with arbitrary keyframes (any count
// from 0, unsorted, NaN and infinite fields), wrap modes and times. The keys
// are copied into a heap block of exactly their size so that any read outside
// them is caught. kovrelcore and kovrelcore_dbg must agree bit for bit.
#include <cstdint>
#include <cstring>
#include <vector>

#include "testing/FuzzSupport.h"
#include "host/HostTypes.h"
#include "testing/PublicEntries.h"

namespace {
using CurveEntry = testing_support::CurveEntryFn;

CurveEntry Entry(const char* library) {
    return refhost::Deliverable::Load(library).Entry<CurveEntry>("Kovrel_NativeAnimationCurveHelper_Evaluate");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CurveEntry core = Entry("kovrelcore");
    static const CurveEntry debug = Entry("kovrelcore_dbg");
    fuzzing::Input in(data, size);
    const int32_t count = in.Byte() % 24;
    const int32_t pre = in.Value<int32_t>();
    const int32_t post = in.Value<int32_t>();
    const float time = in.Value<float>();
    Kovrel::Keyframe* keys = count > 0 ? new Kovrel::Keyframe[count] : nullptr;
    for (int32_t k = 0; k < count; ++k) in.Bytes(&keys[k], sizeof(Kovrel::Keyframe));
    const float a = core(keys, count, pre, post, time);
    const float b = debug(keys, count, pre, post, time);
    uint32_t bitsA, bitsB;
    std::memcpy(&bitsA, &a, 4);
    std::memcpy(&bitsB, &b, 4);
    if (bitsA != bitsB) fuzzing::Finding("kovrelcore and kovrelcore_dbg differ on a curve");
    delete[] keys;
    return 0;
}
