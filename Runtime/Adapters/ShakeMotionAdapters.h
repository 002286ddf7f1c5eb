// PLACEHOLDER: replaced by the shake adapters.
#pragma once
#include "Runtime/IMotionAdapter.h"
#include "Runtime/MotionOptions.h"
#include "host/HostTypes.h"
namespace Kovrel::Adapters {
struct FloatShakeMotionAdapter { static float Evaluate(const float& s, const float&, const ShakeOptions&, const MotionEvaluationContext&) { return s; } };
struct Vector2ShakeMotionAdapter { static Vector2 Evaluate(const Vector2& s, const Vector2&, const ShakeOptions&, const MotionEvaluationContext&) { return s; } };
struct Vector3ShakeMotionAdapter { static Vector3 Evaluate(const Vector3& s, const Vector3&, const ShakeOptions&, const MotionEvaluationContext&) { return s; } };
}  // namespace Kovrel::Adapters
