// PLACEHOLDER: replaced by the animation curve implementation.
#pragma once
#include <cstddef>
#include "host/HostTypes.h"
#include "host/SafetyChecks.h"
namespace Kovrel::Collections {

// The host's UnsafeList<Keyframe> record: key pointer, then the key count.
struct KeyframeListData {
    Keyframe* ptr;   // 8: key 0
    int32_t length;  // 4: key count
};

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
    float Evaluate(float time) const { return time; }
};
static_assert(sizeof(NativeAnimationCurve) == 40 && alignof(NativeAnimationCurve) == 8);
static_assert(offsetof(NativeAnimationCurve, PreWrapMode) == 32 && offsetof(NativeAnimationCurve, PostWrapMode) == 36);

struct NativeAnimationCurveHelper {
    static float Evaluate(const Keyframe* ptr, int32_t length, int32_t preWrapMode, int32_t postWrapMode, float time) { return time; }
};

}  // namespace Kovrel::Collections
