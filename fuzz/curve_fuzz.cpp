// Fuzz target: the standalone curve entry with arbitrary keyframes (any count
// from 0, unsorted, NaN and infinite fields), wrap modes and times. The keys
// are copied into a heap block of exactly their size so that any read outside
// them is caught. kovrelcore and kovrelcore_dbg must agree bit for bit.
//
// The same keys also go through the eight-lane evaluation the update's curve
// pass uses (compiled into this target), at eight times of which the first
// is the entry's: lane k evaluates either the fuzzed curve or, when bit k of
// a mask byte is set, its first `count - 1` keys (a second curve in the same
// pass), and every lane must give the bits of the one-curve evaluation.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Collections/NativeAnimationCurveLanes.h"
#include "testing/FuzzSupport.h"
#include "host/HostTypes.h"
#include "testing/PublicEntries.h"

namespace {
using CurveEntry = testing_support::CurveEntryFn;

CurveEntry Entry(const char* library) {
    return refhost::Deliverable::Load(library).Entry<CurveEntry>("Kovrel_NativeAnimationCurveHelper_Evaluate");
}

uint32_t Bits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return bits;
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
    if (Bits(a) != Bits(b)) fuzzing::Finding("kovrelcore and kovrelcore_dbg differ on a curve");

    using Kovrel::Collections::CurveLane;
    const uint8_t shorter = in.Byte();
    const int32_t lanes = 1 + in.Byte() % 8;
    CurveLane lane[8];
    for (int32_t k = 0; k < lanes; ++k) {
        const bool cut = count > 0 && ((shorter >> k) & 1u) != 0;
        lane[k] = {keys, cut ? count - 1 : count, pre, post, k == 0 ? time : in.Value<float>()};
    }
    float results[8];
    Kovrel::Collections::NativeAnimationCurveLanes::Evaluate(lane, lanes, results);
    for (int32_t k = 0; k < lanes; ++k) {
        const float one = Kovrel::Collections::NativeAnimationCurveHelper::Evaluate(
            lane[k].ptr, lane[k].length, pre, post, lane[k].time);
        if (Bits(results[k]) != Bits(one)) fuzzing::Finding("a curve lane differs from the one-curve evaluation");
        if (k == 0 && lane[0].length == count && Bits(one) != Bits(a)) {
            fuzzing::Finding("the one-curve evaluation differs from kovrelcore");
        }
    }
    delete[] keys;
    return 0;
}
