// PLACEHOLDER: replaced by the punch adapters.
#pragma once
#include "Runtime/IMotionAdapter.h"
#include "Runtime/MotionOptions.h"
#include "host/HostTypes.h"
namespace Kovrel::Adapters {
struct FloatPunchMotionAdapter { static float Evaluate(const float& s, const float&, const PunchOptions&, const MotionEvaluationContext&) { return s; } };
struct Vector2PunchMotionAdapter { static Vector2 Evaluate(const Vector2& s, const Vector2&, const PunchOptions&, const MotionEvaluationContext&) { return s; } };
struct Vector3PunchMotionAdapter { static Vector3 Evaluate(const Vector3& s, const Vector3&, const PunchOptions&, const MotionEvaluationContext&) { return s; } };
}  // namespace Kovrel::Adapters
