// PLACEHOLDER: replaced by the vibration implementation.
#pragma once
#include <cstdint>
#include "host/HostTypes.h"
namespace Kovrel {
struct VibrationHelper {
    static void EvaluateStrength(const float& strength, const int32_t& frequency, const float& dampingRatio, const float& t, float& result) { result = 0; }
    static void EvaluateStrength(const Vector2& strength, const int32_t& frequency, const float& dampingRatio, const float& t, Vector2& result) { result = {}; }
    static void EvaluateStrength(const Vector3& strength, const int32_t& frequency, const float& dampingRatio, const float& t, Vector3& result) { result = {}; }
};
}  // namespace Kovrel
