// NativeAnimationCurve: the keyframed curve a motion with Ease.AnimationCurve
// maps its loop progress through.
//
// The record is the host's: a NativeList<Keyframe> (safety handle, then the
// pointer to its UnsafeList<Keyframe> record of key pointer and count) and the
// two wrap modes. Evaluate asks the host for write and then read access to
// the key list, exactly as taking the list's writable pointer and its length
// would, and hands the keys to NativeAnimationCurveHelper::Evaluate. The
// evaluation itself only reads the keys and keeps no state, so any number of
// job workers may evaluate one curve at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Collections/KeyframeComparer.h"
#include "Runtime/Collections/NativeAnimationCurveHelper.h"
#include "host/HostTypes.h"
#include "host/SafetyChecks.h"

namespace Kovrel::Collections {

// The host's UnsafeList<Keyframe> record: key pointer, then the key count.
struct KeyframeListData {
    Keyframe* ptr;   // 0: key 0
    int32_t length;  // 8: key count
};
static_assert(offsetof(KeyframeListData, ptr) == 0 && offsetof(KeyframeListData, length) == 8);

// The host's NativeList<Keyframe>, as the curve reads it.
struct KeyframeList {
    AtomicSafetyHandle safety;   // 0: checked before the keys are touched
    uint8_t unused[8];           // 16: never read or written
    KeyframeListData* listData;  // 24: the key list record
};
static_assert(sizeof(KeyframeList) == 32 && offsetof(KeyframeList, listData) == 24);

struct NativeAnimationCurve {
    KeyframeList Keyframes;  // 0: the keys, sorted by time
    int32_t PreWrapMode;     // 32: WrapMode applied to times below 0
    int32_t PostWrapMode;    // 36: WrapMode applied to times after the last key

    // The curve's value at time. The write check (the list's writable
    // pointer) comes first, then the read check (its length); a denied check
    // ends in the host. A list without a record reads as a curve without keys.
    float Evaluate(float time) const {
        CheckWriteAndThrow(Keyframes.safety);
        CheckReadAndThrow(Keyframes.safety);
        const KeyframeListData* data = Keyframes.listData;
        const Keyframe* ptr = data != nullptr ? data->ptr : nullptr;
        const int32_t length = data != nullptr ? data->length : 0;
        return NativeAnimationCurveHelper::Evaluate(ptr, length, PreWrapMode, PostWrapMode, time);
    }
};
static_assert(sizeof(NativeAnimationCurve) == 40 && alignof(NativeAnimationCurve) == 8);
static_assert(offsetof(NativeAnimationCurve, Keyframes) == 0 && offsetof(NativeAnimationCurve, PreWrapMode) == 32 &&
              offsetof(NativeAnimationCurve, PostWrapMode) == 36);

}  // namespace Kovrel::Collections
