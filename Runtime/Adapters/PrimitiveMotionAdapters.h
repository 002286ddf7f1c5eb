// Adapters for float, double, int and long motions:
//   value = start + (end - start) * progress
// in 32-bit floats (float, int) or 64-bit floats (double, long). Integer
// results are rounded by the motion's RoundingMode and then converted; out of
// range values and NaN convert to the type's most negative value.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "Runtime/IMotionAdapter.h"
#include "Runtime/MotionOptions.h"

namespace Kovrel::Adapters {

namespace Rounding {

// Conversions through the truncating instructions, which give the "integer
// indefinite" value (the most negative integer) for NaN and out-of-range input.
inline int32_t TruncateToInt32(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
inline int64_t TruncateToInt64(double v) { return _mm_cvttsd_si64(_mm_set_sd(v)); }

inline float Round(float v, uint8_t mode) {
    switch (static_cast<RoundingMode>(mode)) {
        case RoundingMode::AwayFromZero: return v >= 0.0f ? std::ceil(v) : std::floor(v);
        case RoundingMode::TowardZero: return std::trunc(v);
        case RoundingMode::Ceiling: return std::ceil(v);
        case RoundingMode::Floor: return std::floor(v);
        default:
            return _mm_cvtss_f32(_mm_round_ss(_mm_setzero_ps(), _mm_set_ss(v), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
}

inline double Round(double v, uint8_t mode) {
    switch (static_cast<RoundingMode>(mode)) {
        case RoundingMode::AwayFromZero: return v >= 0.0 ? std::ceil(v) : std::floor(v);
        case RoundingMode::TowardZero: return std::trunc(v);
        case RoundingMode::Ceiling: return std::ceil(v);
        case RoundingMode::Floor: return std::floor(v);
        default:
            return _mm_cvtsd_f64(_mm_round_sd(_mm_setzero_pd(), _mm_set_sd(v), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
}

}  // namespace Rounding

struct FloatMotionAdapter {
    static float Evaluate(const float& s, const float& e, const NoOptions&, const MotionEvaluationContext& context) {
        return s + (e - s) * context.Progress;
    }
};

struct DoubleMotionAdapter {
    static double Evaluate(const double& s, const double& e, const NoOptions&, const MotionEvaluationContext& context) {
        return s + (e - s) * static_cast<double>(context.Progress);
    }
};

struct IntMotionAdapter {
    static int32_t Evaluate(const int32_t& s, const int32_t& e, const IntegerOptions& options,
                            const MotionEvaluationContext& context) {
        const float start = static_cast<float>(s);
        const float end = static_cast<float>(e);
        const float value = start + (end - start) * context.Progress;
        return Rounding::TruncateToInt32(Rounding::Round(value, options.RoundingMode));
    }
};

struct LongMotionAdapter {
    static int64_t Evaluate(const int64_t& s, const int64_t& e, const IntegerOptions& options,
                            const MotionEvaluationContext& context) {
        const double start = static_cast<double>(s);
        const double end = static_cast<double>(e);
        const double value = start + (end - start) * static_cast<double>(context.Progress);
        return Rounding::TruncateToInt64(Rounding::Round(value, options.RoundingMode));
    }
};

}  // namespace Kovrel::Adapters
