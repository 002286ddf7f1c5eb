// Adapters for the engine's vector, colour, rectangle and quaternion values.
// Vectors, colours and rectangles interpolate per component in stored order,
// start + (end - start) * progress in 32-bit floats, unclamped. Quaternions go
// through the host's unclamped interpolation.
#pragma once

#include "Runtime/IMotionAdapter.h"
#include "Runtime/MotionOptions.h"
#include "host/HostFunctions.h"
#include "host/HostTypes.h"

namespace Kovrel::Adapters {

namespace Detail {
// Blends a start and an end value of an engine type by the progress in the evaluation context. The
// adapters keep no state and ignore their options; all but the quaternion one apply Lerp to each
// component. Progress outside 0 to 1 extrapolates: Lerp(2, 4, 1.5) is 5.
inline float Lerp(float s, float e, float p) { return s + (e - s) * p; }
}  // namespace Detail

struct Vector2MotionAdapter {
    static Vector2 Evaluate(const Vector2& s, const Vector2& e, const NoOptions&, const MotionEvaluationContext& c) {
        const float p = c.Progress;
        return Vector2{Detail::Lerp(s.x, e.x, p), Detail::Lerp(s.y, e.y, p)};
    }
};

struct Vector3MotionAdapter {
    static Vector3 Evaluate(const Vector3& s, const Vector3& e, const NoOptions&, const MotionEvaluationContext& c) {
        const float p = c.Progress;
        return Vector3{Detail::Lerp(s.x, e.x, p), Detail::Lerp(s.y, e.y, p), Detail::Lerp(s.z, e.z, p)};
    }
};

struct Vector4MotionAdapter {
    static Vector4 Evaluate(const Vector4& s, const Vector4& e, const NoOptions&, const MotionEvaluationContext& c) {
        const float p = c.Progress;
        return Vector4{Detail::Lerp(s.x, e.x, p), Detail::Lerp(s.y, e.y, p), Detail::Lerp(s.z, e.z, p),
                       Detail::Lerp(s.w, e.w, p)};
    }
};

// Alpha is treated like the other channels, and nothing limits the result: a channel going from 0
// to 1 reaches 1.2 at progress 1.2.
struct ColorMotionAdapter {
    static Color Evaluate(const Color& s, const Color& e, const NoOptions&, const MotionEvaluationContext& c) {
        const float p = c.Progress;
        return Color{Detail::Lerp(s.r, e.r, p), Detail::Lerp(s.g, e.g, p), Detail::Lerp(s.b, e.b, p),
                     Detail::Lerp(s.a, e.a, p)};
    }
};

struct RectMotionAdapter {
    static Rect Evaluate(const Rect& s, const Rect& e, const NoOptions&, const MotionEvaluationContext& c) {
        const float p = c.Progress;
        return Rect{Detail::Lerp(s.x, e.x, p), Detail::Lerp(s.y, e.y, p), Detail::Lerp(s.width, e.width, p),
                    Detail::Lerp(s.height, e.height, p)};
    }
};

struct QuaternionMotionAdapter {
    static Quaternion Evaluate(const Quaternion& s, const Quaternion& e, const NoOptions&,
                               const MotionEvaluationContext& c) {
        // The host function receives pointers to these local copies, so it never gets an address
        // inside the motion's record.
        const Quaternion start = s;
        const Quaternion end = e;
        Quaternion result{0.0f, 0.0f, 0.0f, 0.0f};
        // The host returns the rotation through the last pointer, so result must be a local that
        // outlives the call.
        Host::Bound<Host::QuaternionLerpUnclampedFn>(Host::kQuaternionLerpUnclamped)(&start, &end, c.Progress, &result);
        return result;
    }
};

}  // namespace Kovrel::Adapters
