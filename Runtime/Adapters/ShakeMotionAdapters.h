// Shake adapters: the punch oscillation with every component scaled by its
// own random factor in [-1, 1), drawn afresh at each evaluation:
//
//   S1  v = EvaluateStrength(end, Frequency, DampingRatio, progress)
//   S2  r = RandomHelper::NextFloat{,2,3}(RandomSeed, time)   x, then y, then z
//   S3  result = start + v * r                                  per component
//
// S2 runs even where v is zero (progress 0 or 1), so a seed and time whose
// hash folds to 0 aborts there too. The generator lives for one evaluation;
// the same seed at the same time gives the same value on any worker.
#pragma once

#include "Runtime/IMotionAdapter.h"
#include "Runtime/Internal/RandomHelper.h"
#include "Runtime/Internal/VibrationHelper.h"
#include "Runtime/MotionOptions.h"
#include "host/HostTypes.h"

namespace Kovrel::Adapters {

// As the punch adapters, each adapter's second Evaluate takes the vibration
// factors at the context's progress already formed.
struct FloatShakeMotionAdapter {
    static float Evaluate(const float& startValue, const float& endValue, const ShakeOptions& options,
                          const MotionEvaluationContext& context) {
        return Evaluate(startValue, endValue, options, context,
                        VibrationHelper::Factors(options.Frequency, options.DampingRatio, context.Progress));
    }
    static float Evaluate(const float& startValue, const float& endValue, const ShakeOptions& options,
                          const MotionEvaluationContext& context, const VibrationFactors& factors) {
        float v;
        VibrationHelper::EvaluateStrength(endValue, context.Progress, factors, v);
        const float r = RandomHelper::NextFloat(options.RandomSeed, context.Time);
        return startValue + v * r;
    }
};

struct Vector2ShakeMotionAdapter {
    static Vector2 Evaluate(const Vector2& startValue, const Vector2& endValue, const ShakeOptions& options,
                            const MotionEvaluationContext& context) {
        return Evaluate(startValue, endValue, options, context,
                        VibrationHelper::Factors(options.Frequency, options.DampingRatio, context.Progress));
    }
    static Vector2 Evaluate(const Vector2& startValue, const Vector2& endValue, const ShakeOptions& options,
                            const MotionEvaluationContext& context, const VibrationFactors& factors) {
        Vector2 v;
        VibrationHelper::EvaluateStrength(endValue, context.Progress, factors, v);
        const Vector2 r = RandomHelper::NextFloat2(options.RandomSeed, context.Time);
        return Vector2{startValue.x + v.x * r.x, startValue.y + v.y * r.y};
    }
};

struct Vector3ShakeMotionAdapter {
    static Vector3 Evaluate(const Vector3& startValue, const Vector3& endValue, const ShakeOptions& options,
                            const MotionEvaluationContext& context) {
        return Evaluate(startValue, endValue, options, context,
                        VibrationHelper::Factors(options.Frequency, options.DampingRatio, context.Progress));
    }
    static Vector3 Evaluate(const Vector3& startValue, const Vector3& endValue, const ShakeOptions& options,
                            const MotionEvaluationContext& context, const VibrationFactors& factors) {
        Vector3 v;
        VibrationHelper::EvaluateStrength(endValue, context.Progress, factors, v);
        const Vector3 r = RandomHelper::NextFloat3(options.RandomSeed, context.Time);
        return Vector3{startValue.x + v.x * r.x, startValue.y + v.y * r.y, startValue.z + v.z * r.z};
    }
};

}  // namespace Kovrel::Adapters
