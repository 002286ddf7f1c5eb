// NativeAnimationCurveLanes: up to eight curve evaluations at once, each
// with exactly the bits of NativeAnimationCurveHelper::Evaluate.
//
// Per lane, scalar code does what differs from curve to curve: fewer than two
// keys, the wrap, the key search, the segment's choice and the step of a
// non-finite tangent. The lanes that reach a segment then run its set-up and
// root finding in AVX2 float lanes, in lockstep:
//
//   Newton   every lane keeps u, its previous error, its limits [lo, hi] and
//            whether it is still iterating; a lane stops exactly where the
//            scalar loop returns (diverging, next u outside [0, 1], error
//            within the tolerance, 20 steps) and keeps that loop's result
//   bisect   lanes whose Newton result stays above the tolerance run the
//            bisection in lanes from their own u and limits (the loop runs
//            only while such a lane remains: rare)
//   value    Y(u), NaN given as the default NaN
//
// The arithmetic is NativeAnimationCurveHelper's own, instantiated for
// VectorMath::Float8, and every branch of the scalar loops is a compare and a
// blend here, with the same NaN rules: each lane performs the same IEEE
// single operations on the same operands as one scalar evaluation. Nothing is
// allocated; keys are read in place, never written.
#pragma once

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "Runtime/Collections/NativeAnimationCurveHelper.h"
#include "Runtime/Internal/VectorMath.h"
#include "host/HostTypes.h"

namespace Kovrel::Collections {

// One evaluation of a curve: its keys, wrap modes and time.
struct CurveLane {
    const Keyframe* ptr;   // key 0; not read when length <= 0
    int32_t length;        // key count
    int32_t preWrapMode;   // WrapMode below time 0
    int32_t postWrapMode;  // WrapMode after the last key
    float time;            // the time to evaluate at
};

struct NativeAnimationCurveLanes {
    static constexpr int32_t kLanes = 8;

    // results[k] = NativeAnimationCurveHelper::Evaluate of lanes[k], for
    // k < count (1 <= count <= kLanes).
    static void Evaluate(const CurveLane* lanes, int32_t count, float* results) {
        using Helper = NativeAnimationCurveHelper;
        using VectorMath::Float8;
        using VectorMath::Mask8;

        // Segment inputs by lane; lanes without a segment get a harmless one
        // (0 to 1, flat) and take no part in the root finding.
        alignas(32) float time[kLanes], t0[kLanes], t1[kLanes], y0[kLanes], y1[kLanes];
        alignas(32) float outTangent[kLanes], inTangent[kLanes], wOut[kLanes], wIn[kLanes];
        uint32_t segmentLanes = 0;
        for (int32_t k = 0; k < kLanes; ++k) {
            time[k] = 0.0f;
            t0[k] = 0.0f;
            t1[k] = 1.0f;
            y0[k] = 0.0f;
            y1[k] = 0.0f;
            outTangent[k] = 0.0f;
            inTangent[k] = 0.0f;
            wOut[k] = Helper::kOneThird;
            wIn[k] = Helper::kOneThird;
            if (k >= count) continue;
            const CurveLane& lane = lanes[k];
            if (lane.length <= 0) {  // no keys: nothing to read
                results[k] = 0.0f;
                continue;
            }
            if (lane.length == 1) {  // a constant curve
                results[k] = lane.ptr[0].value;
                continue;
            }
            const float t = Helper::WrapTime(lane.ptr, lane.length, lane.preWrapMode, lane.postWrapMode, lane.time);
            const int32_t a = Helper::FirstKeyOfSegment(
                lane.length, Helper::GetInsertionIndexForSortedArray(lane.ptr, lane.length, t));
            const Keyframe& keyframe = lane.ptr[a];
            const Keyframe& nextKeyframe = lane.ptr[a + 1];
            if (!std::isfinite(keyframe.outTangent) || !std::isfinite(nextKeyframe.inTangent)) {
                results[k] = keyframe.value;  // a step
                continue;
            }
            time[k] = t;
            t0[k] = keyframe.time;
            t1[k] = nextKeyframe.time;
            y0[k] = keyframe.value;
            y1[k] = nextKeyframe.value;
            outTangent[k] = keyframe.outTangent;
            inTangent[k] = nextKeyframe.inTangent;
            wOut[k] = Helper::OutWeight(keyframe);
            wIn[k] = Helper::InWeight(nextKeyframe);
            segmentLanes |= 1u << k;
        }
        if (segmentLanes == 0) return;

        const Float8 x0 = _mm256_load_ps(time);
        Float8 u = 0.0f;
        const Helper::Segment<Float8> segment = Helper::Segment<Float8>::Of(
            x0, _mm256_load_ps(t0), _mm256_load_ps(t1), _mm256_load_ps(y0), _mm256_load_ps(y1),
            _mm256_load_ps(outTangent), _mm256_load_ps(inTangent), _mm256_load_ps(wOut), _mm256_load_ps(wIn), u);

        // Newton phase (Helper::GetTWithNewtonMethod per lane). `error` ends
        // as the scalar loop's result: the previous error where it returns
        // that, the last error where it converged.
        const Float8 tolerance = Helper::kTolerance;
        const Mask8 segments = {_mm256_castsi256_ps(VectorMath::LaneMask(segmentLanes))};
        Float8 lo = 0.0f;
        Float8 hi = 1.0f;
        Float8 previousError = FLT_MAX;
        Float8 result = FLT_MAX;
        Mask8 iterating = segments;
        for (int32_t step = 0; step < Helper::kMaxNewtonSteps && VectorMath::Any(iterating); ++step) {
            const Float8 xu = Helper::CubicBezier(segment.x, u);
            const Float8 f = xu - x0;
            const Float8 error = VectorMath::Abs(f);
            const Mask8 diverging = error > previousError;
            const Float8 next = Helper::UseNewtonMethod(segment.dx, f, u);
            const Mask8 stopped = iterating & (diverging | (next < 0.0f) | (next > 1.0f));  // return previousError
            const Mask8 stepped = VectorMath::AndNot(iterating, stopped);
            // Helper::UpdateTLimits on the lanes that took the step.
            const Float8 clamped = Helper::Clamp(u, lo, hi);
            const Mask8 above = xu > x0;
            hi = VectorMath::Select(stepped & above, clamped, hi);
            lo = VectorMath::Select(VectorMath::AndNot(stepped, above), clamped, lo);
            const Mask8 converged = VectorMath::AndNot(stepped, error > tolerance);  // return error
            result = VectorMath::Select(stopped, previousError, result);
            result = VectorMath::Select(converged, error, result);
            u = VectorMath::Select(stepped, next, u);
            previousError = VectorMath::Select(stepped, error, previousError);
            iterating = VectorMath::AndNot(stepped, converged);
        }
        result = VectorMath::Select(iterating, previousError, result);  // 20 steps: the last error

        // Bisection phase (Helper::GetTWithBisectionMethod per lane).
        Mask8 bisecting = segments & (result > tolerance);
        for (int32_t step = 0; step < Helper::kMaxBisectionSteps && VectorMath::Any(bisecting); ++step) {
            const Float8 mid = (hi + lo) * 0.5f;
            const Float8 xm = Helper::CubicBezier(segment.x, mid);
            u = VectorMath::Select(bisecting, mid, u);
            bisecting = bisecting & (VectorMath::Abs(xm - x0) > tolerance);
            const Float8 clamped = Helper::Clamp(mid, lo, hi);
            const Mask8 above = xm > x0;
            hi = VectorMath::Select(bisecting & above, clamped, hi);
            lo = VectorMath::Select(VectorMath::AndNot(bisecting, above), clamped, lo);
        }

        // Y(u); a NaN lane gives the default NaN.
        const Float8 y = Helper::CubicBezier(segment.y, u);
        const Float8 value = VectorMath::Select(VectorMath::IsNaN(y), Float8(Helper::kDefaultNaN), y);
        alignas(32) float values[kLanes];
        _mm256_store_ps(values, value.v);
        for (uint32_t m = segmentLanes; m != 0; m &= m - 1) {
            const int32_t k = __builtin_ctz(m);
            results[k] = values[k];
        }
    }
};

}  // namespace Kovrel::Collections
