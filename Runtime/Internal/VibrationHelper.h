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
// easing functions use.
#pragma once

#include <bit>
#include <cstdint>

#include "Runtime/Internal/VectorMath.h"
#include "Runtime/MathConstants.h"
#include "host/HostTypes.h"

namespace Kovrel {

struct VibrationHelper {
    static constexpr float kNegativeTwoPi = std::bit_cast<float>(0xC0C90FDBu); // -6.2831855
    static constexpr float kE = std::bit_cast<float>(0x402DF854u);            // 2.7182817
    static_assert(std::bit_cast<uint32_t>(kE) == std::bit_cast<uint32_t>(VectorMath::kPowOfEBase));

    static void EvaluateStrength(const float& strength, const int32_t& frequency, const float& dampingRatio, const float& t, float& result) {
        float p, c;
        if (!Factors(frequency, dampingRatio, t, p, c)) {
            result = 0.0f;
            return;
        }
        const float scaled = strength * p;
        result = scaled * c;
    }

    static void EvaluateStrength(const Vector2& strength, const int32_t& frequency, const float& dampingRatio, const float& t, Vector2& result) {
        float p, c;
        if (!Factors(frequency, dampingRatio, t, p, c)) {
            result = Vector2{0.0f, 0.0f};
            return;
        }
        const float s = p * c;
        result = Vector2{strength.x * s, strength.y * s};
    }

    static void EvaluateStrength(const Vector3& strength, const int32_t& frequency, const float& dampingRatio, const float& t, Vector3& result) {
        float p, c;
        if (!Factors(frequency, dampingRatio, t, p, c)) {
            result = Vector3{0.0f, 0.0f, 0.0f};
            return;
        }
        const float s = p * c;
        result = Vector3{strength.x * s, strength.y * s, strength.z * s};
    }

private:
    // The decay p and the cosine c at t; false at t == 0 or t == 1 (-0.0
    // counts as 0, NaN as neither), where the caller writes zero.
    static bool Factors(int32_t frequency, float dampingRatio, float t, float& p, float& c) {
        if (t == 1.0f || t == 0.0f) return false;
        const float f = static_cast<float>(frequency);  // nearest float (exact up to 2^24)
        const float phase = t * f + (-0.5f);
        const float angle = phase * kPi;
        const float k = (f * dampingRatio) / kNegativeTwoPi;
        const float exponent = t * k;
        p = VectorMath::PowOfE(exponent);  // kE ^ exponent
        c = VectorMath::Cos(angle);
        return true;
    }
};

}  // namespace Kovrel
