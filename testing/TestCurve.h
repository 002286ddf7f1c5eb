// Animation curves for tests, benchmarks and the demo: keys, and the key list
// a motion record's NativeAnimationCurve points at, owned on the host side
// with a live safety handle.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Collections/NativeAnimationCurve.h"
#include "refhost/ReferenceHost.h"

namespace testing_support {

inline Kovrel::Keyframe Key(float time, float value, float inTangent = 0.0f, float outTangent = 0.0f) {
    Kovrel::Keyframe key;
    std::memset(&key, 0, sizeof(key));
    key.time = time;
    key.value = value;
    key.inTangent = inTangent;
    key.outTangent = outTangent;
    return key;
}

// Keys, the UnsafeList<Keyframe> record that points at them and a live safety
// handle, wrapped as the NativeAnimationCurve a motion record carries. The
// curve holds addresses into this object: keep it alive (it is movable, not
// copyable) while any record uses the curve.
class TestCurve {
public:
    explicit TestCurve(std::vector<Kovrel::Keyframe> keys, int32_t preWrapMode = 0, int32_t postWrapMode = 0)
        : keys_(std::move(keys)),
          listData_(std::make_unique<Kovrel::Collections::KeyframeListData>()),
          preWrapMode_(preWrapMode),
          postWrapMode_(postWrapMode) {
        listData_->ptr = keys_.data();
        listData_->length = static_cast<int32_t>(keys_.size());
        safety_ = refhost::Host::Instance().CreateHandle();
    }
    TestCurve(TestCurve&&) = default;
    TestCurve& operator=(TestCurve&&) = default;

    Kovrel::Collections::NativeAnimationCurve Curve() const {
        Kovrel::Collections::NativeAnimationCurve curve;
        std::memset(static_cast<void*>(&curve), 0, sizeof(curve));
        curve.Keyframes.safety = safety_;
        curve.Keyframes.listData = listData_.get();
        curve.PreWrapMode = preWrapMode_;
        curve.PostWrapMode = postWrapMode_;
        return curve;
    }
    const std::vector<Kovrel::Keyframe>& keys() const { return keys_; }
    const Kovrel::AtomicSafetyHandle& safety() const { return safety_; }
    int32_t preWrapMode() const { return preWrapMode_; }
    int32_t postWrapMode() const { return postWrapMode_; }

private:
    std::vector<Kovrel::Keyframe> keys_;
    std::unique_ptr<Kovrel::Collections::KeyframeListData> listData_;
    Kovrel::AtomicSafetyHandle safety_{};
    int32_t preWrapMode_ = 0;
    int32_t postWrapMode_ = 0;
};

}  // namespace testing_support
