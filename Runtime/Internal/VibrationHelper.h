// VibrationHelper: the damped cosine behind punch and shake motions.
//
//   angle = (t * f - 0.5) * pi                 f = frequency as float
//   k     = (f * dampingRatio) / (-2 pi)
//   p     = e ^ (t * k)                        power of the float nearest e
//   c     = cos(angle)
//
//   float strength:   result = (strength * p) * c
//   vector strength:  s = p * c;  result = strength * s   per component
//
// The cosine starts at a zero crossing (cos(-pi/2)) and runs through f
// half-waves between t = 0 and t = 1; the amplitude decays as
// e^(-f * dampingRatio * t / 2pi). At t == 0 and t == 1 the result is exactly
// zero and nothing is computed. Every step is one rounded 32-bit operation;
// the scalar and vector forms group their products differently and keep
// their own grouping (they can differ in the last bit). The power and the
// cosine are the routines of VectorMath.h (PowOfE, Cos), the same ones the
// easing functions use. The update's block path forms p and c for eight
// motions at once (Factors8, the same bits lane by lane) and hands each
// motion's pair to EvaluateStrength; lanes at t == 0 or 1 are not read.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "Runtime/Internal/VectorMath.h"
#include "Runtime/MathConstants.h"
#include "host/HostTypes.h"

namespace Kovrel {

// The decay p and the cosine c of one evaluation at t (see above).
struct VibrationFactors {
    float decay;   // p = e ^ (t * k)
    float cosine;  // c = cos(angle)
};

struct VibrationHelper {
    static constexpr float kNegativeTwoPi = std::bit_cast<float>(0xC0C90FDBu); // -6.2831855
    static constexpr float kE = std::bit_cast<float>(0x402DF854u);            // 2.7182817
    static_assert(std::bit_cast<uint32_t>(kE) == std::bit_cast<uint32_t>(VectorMath::kPowOfEBase));

    static void EvaluateStrength(const float& strength, const int32_t& frequency, const float& dampingRatio, const float& t, float& result) {
        EvaluateStrength(strength, t, Factors(frequency, dampingRatio, t), result);
    }
    static void EvaluateStrength(const Vector2& strength, const int32_t& frequency, const float& dampingRatio, const float& t, Vector2& result) {
        EvaluateStrength(strength, t, Factors(frequency, dampingRatio, t), result);
    }
    static void EvaluateStrength(const Vector3& strength, const int32_t& frequency, const float& dampingRatio, const float& t, Vector3& result) {
        EvaluateStrength(strength, t, Factors(frequency, dampingRatio, t), result);
    }

    // The same with the factors at t already formed (Factors or Factors8);
    // at t == 0 and t == 1 they are not read.
    static void EvaluateStrength(const float& strength, float t, const VibrationFactors& factors, float& result) {
        if (AtRest(t)) {
            result = 0.0f;
            return;
        }
        const float scaled = strength * factors.decay;
        result = scaled * factors.cosine;
    }
    static void EvaluateStrength(const Vector2& strength, float t, const VibrationFactors& factors, Vector2& result) {
        if (AtRest(t)) {
            result = Vector2{0.0f, 0.0f};
            return;
        }
        const float s = factors.decay * factors.cosine;
        result = Vector2{strength.x * s, strength.y * s};
    }
    static void EvaluateStrength(const Vector3& strength, float t, const VibrationFactors& factors, Vector3& result) {
        if (AtRest(t)) {
            result = Vector3{0.0f, 0.0f, 0.0f};
            return;
        }
        const float s = factors.decay * factors.cosine;
        result = Vector3{strength.x * s, strength.y * s, strength.z * s};
    }

    // The factors at t; nothing is computed at t == 0 or t == 1 (-0.0 counts
    // as 0, NaN as neither), where the result is zero whatever they are.
    static VibrationFactors Factors(int32_t frequency, float dampingRatio, float t) {
        if (AtRest(t)) return VibrationFactors{0.0f, 0.0f};
        const float f = static_cast<float>(frequency);  // nearest float (exact up to 2^24)
        const float phase = t * f + (-0.5f);
        const float angle = phase * kPi;
        const float k = (f * dampingRatio) / kNegativeTwoPi;
        const float exponent = t * k;
        return VibrationFactors{VectorMath::PowOfE(exponent), VectorMath::Cos(angle)};  // kE ^ exponent
    }

    // Factors for eight lanes at once, each lane the bits of Factors (the
    // lane routines give the one-value bits); lanes at rest get values that
    // are never read.
    static void Factors8(__m256 t, __m256i frequency, __m256 dampingRatio, __m256& decay, __m256& cosine) {
        const __m256 f = _mm256_cvtepi32_ps(frequency);  // nearest float, as the scalar conversion
        const __m256 phase = _mm256_add_ps(_mm256_mul_ps(t, f), _mm256_set1_ps(-0.5f));
        const __m256 angle = _mm256_mul_ps(phase, _mm256_set1_ps(kPi));
        const __m256 k = _mm256_div_ps(_mm256_mul_ps(f, dampingRatio), _mm256_set1_ps(kNegativeTwoPi));
        decay = VectorMath::PowOfE8(_mm256_mul_ps(t, k));
        cosine = VectorMath::Cos8(angle);
    }

private:
    static bool AtRest(float t) { return t == 1.0f || t == 0.0f; }
};

}  // namespace Kovrel
