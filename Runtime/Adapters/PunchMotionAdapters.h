// Punch adapters: the value oscillates around StartValue along EndValue,
//
//   result = start + EvaluateStrength(end, Frequency, DampingRatio, progress)
//
// added per component in 32-bit floats. At progress 0 and 1 the strength is
// exactly zero, so the value sits on StartValue.
#pragma once

#include "Runtime/IMotionAdapter.h"
#include "Runtime/Internal/VibrationHelper.h"
#include "Runtime/MotionOptions.h"
#include "host/HostTypes.h"

namespace Kovrel::Adapters {

// Each adapter's second Evaluate takes the vibration factors at the
// context's progress already formed (the update's block path forms them in
// lanes); the first forms them itself.
struct FloatPunchMotionAdapter {
    static float Evaluate(const float& startValue, const float& endValue, const PunchOptions& options,
                          const MotionEvaluationContext& context) {
        return Evaluate(startValue, endValue, options, context,
                        VibrationHelper::Factors(options.Frequency, options.DampingRatio, context.Progress));
    }
    static float Evaluate(const float& startValue, const float& endValue, const PunchOptions&,
                          const MotionEvaluationContext& context, const VibrationFactors& factors) {
        float v;
        VibrationHelper::EvaluateStrength(endValue, context.Progress, factors, v);
        return startValue + v;
    }
};

struct Vector2PunchMotionAdapter {
    static Vector2 Evaluate(const Vector2& startValue, const Vector2& endValue, const PunchOptions& options,
                            const MotionEvaluationContext& context) {
        return Evaluate(startValue, endValue, options, context,
                        VibrationHelper::Factors(options.Frequency, options.DampingRatio, context.Progress));
    }
    static Vector2 Evaluate(const Vector2& startValue, const Vector2& endValue, const PunchOptions&,
                            const MotionEvaluationContext& context, const VibrationFactors& factors) {
        Vector2 v;
        VibrationHelper::EvaluateStrength(endValue, context.Progress, factors, v);
        return Vector2{startValue.x + v.x, startValue.y + v.y};
    }
};

struct Vector3PunchMotionAdapter {
    static Vector3 Evaluate(const Vector3& startValue, const Vector3& endValue, const PunchOptions& options,
                            const MotionEvaluationContext& context) {
        return Evaluate(startValue, endValue, options, context,
                        VibrationHelper::Factors(options.Frequency, options.DampingRatio, context.Progress));
    }
    static Vector3 Evaluate(const Vector3& startValue, const Vector3& endValue, const PunchOptions&,
                            const MotionEvaluationContext& context, const VibrationFactors& factors) {
        Vector3 v;
        VibrationHelper::EvaluateStrength(endValue, context.Progress, factors, v);
        return Vector3{startValue.x + v.x, startValue.y + v.y, startValue.z + v.z};
    }
};

}  // namespace Kovrel::Adapters
