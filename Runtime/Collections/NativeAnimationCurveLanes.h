// NativeAnimationCurveLanes: up to eight curve evaluations at once, each
// with exactly the bits of NativeAnimationCurveHelper::Evaluate.
//
// Per lane, scalar code does what needs the lane's own branches: fewer than
// two keys and the wrap. Then everything runs in AVX2 lanes, in lockstep:
//
//   search   the binary search of NativeSortExtension with KeyframeComparer,
//            probe for probe, the key times gathered, or taken from one
//            register when every lane evaluates one curve of at most eight
//            keys (times spread over the keys make the scalar search's
//            branches a coin toss)
//   keys     the segment's two keys of every lane loaded as rows and
//            transposed; a non-finite tangent makes the lane a step that
//            holds the first key's value
//   set-up   control points, polynomials, first guess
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

        // Per lane: the keys and the wrapped time. Lanes without a segment
        // search a flat one from 0 to 1 and take no part in the root finding.
        static constexpr Keyframe kFlat[2] = {{0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f},
                                              {1.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f}};
        alignas(32) uint64_t keys[kLanes];   // address of key 0
        alignas(32) int32_t lengths[kLanes];  // key count, >= 2
        alignas(32) float time[kLanes];
        uint32_t segmentLanes = 0;
        int32_t anyLength = 0;  // the lengths or-ed: its bit width is the longest search's
        const Keyframe* shared = nullptr;  // the keys of every segment lane, if they all share them
        bool oneCurve = true;
        KOVREL_UNROLL_LANES
        for (int32_t k = 0; k < kLanes; ++k) {
            keys[k] = reinterpret_cast<uintptr_t>(kFlat);
            lengths[k] = 2;
            time[k] = 0.0f;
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
            keys[k] = reinterpret_cast<uintptr_t>(lane.ptr);
            lengths[k] = lane.length;
            time[k] = Helper::WrapTime(lane.ptr, lane.length, lane.preWrapMode, lane.postWrapMode, lane.time);
            anyLength |= lane.length;
            if (segmentLanes == 0) shared = lane.ptr;
            oneCurve &= lane.ptr == shared && lane.length == lengths[__builtin_ctz(segmentLanes | 1u << k)];
            segmentLanes |= 1u << k;
        }
        if (segmentLanes == 0) return;
        // One curve of at most eight keys in every segment lane (a curve that
        // many motions share): the other lanes search it too, and the search
        // takes its key times from one register instead of memory.
        const bool oneShortCurve = oneCurve && anyLength <= kLanes;
        if (oneShortCurve) {
            for (int32_t k = 0; k < kLanes; ++k) {
                keys[k] = reinterpret_cast<uintptr_t>(shared);
                lengths[k] = anyLength;
            }
        }

        const Float8 x0 = _mm256_load_ps(time);
        const __m256i length = _mm256_load_si256(reinterpret_cast<const __m256i*>(lengths));
        const __m256i keysLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(keys));
        const __m256i keysHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(keys + 4));
        // The segment of each lane: its first key's address.
        alignas(32) uint64_t firstKeys[kLanes];
        {
            const int32_t steps = 32 - __builtin_clz(static_cast<uint32_t>(anyLength));
            __m256i j;
            if (oneShortCurve) {
                // key times 0 .. length - 1, the last one repeated after them
                const __m256i index =
                    _mm256_min_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(anyLength - 1));
                const __m256 times = _mm256_i32gather_ps(&shared->time, _mm256_slli_epi32(index, 3), 4);
                j = InsertionIndex(length, x0, steps, [&](__m256i at) { return _mm256_permutevar8x32_ps(times, at); });
            } else {
                j = InsertionIndex(length, x0, steps, [&](__m256i at) {
                    const __m128 low = _mm256_i64gather_ps(static_cast<const float*>(nullptr),
                                                           KeyAddresses(keysLow, _mm256_castsi256_si128(at)), 1);
                    const __m128 high = _mm256_i64gather_ps(static_cast<const float*>(nullptr),
                                                            KeyAddresses(keysHigh, _mm256_extracti128_si256(at, 1)), 1);
                    return _mm256_setr_m128(low, high);
                });
            }
            // FirstKeyOfSegment: j == 0 -> 0, j == length -> length - 2, else j - 1.
            const __m256i one = _mm256_set1_epi32(1);
            __m256i a = _mm256_sub_epi32(j, one);
            a = _mm256_blendv_epi8(a, _mm256_setzero_si256(), _mm256_cmpeq_epi32(j, _mm256_setzero_si256()));
            a = _mm256_blendv_epi8(a, _mm256_sub_epi32(length, _mm256_set1_epi32(2)), _mm256_cmpeq_epi32(j, length));
            _mm256_store_si256(reinterpret_cast<__m256i*>(firstKeys), KeyAddresses(keysLow, _mm256_castsi256_si128(a)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(firstKeys + 4),
                               KeyAddresses(keysHigh, _mm256_extracti128_si256(a, 1)));
        }

        // The two keys of each lane's segment, one 32-byte key per row,
        // transposed to one field per register.
        __m256 from[8], to[8];  // fields of the first and the second key
        {
            __m256i fromRows[8], toRows[8], fromColumns[8], toColumns[8];
            KOVREL_UNROLL_LANES
            for (int32_t k = 0; k < kLanes; ++k) {
                const auto* key = reinterpret_cast<const __m256i*>(firstKeys[k]);
                static_assert(sizeof(Keyframe) == sizeof(__m256i));
                fromRows[k] = _mm256_loadu_si256(key);
                toRows[k] = _mm256_loadu_si256(key + 1);
            }
            VectorMath::Transpose8x8(fromRows, fromColumns);
            VectorMath::Transpose8x8(toRows, toColumns);
            KOVREL_UNROLL_LANES
            for (int32_t j = 0; j < 8; ++j) {
                from[j] = _mm256_castsi256_ps(fromColumns[j]);
                to[j] = _mm256_castsi256_ps(toColumns[j]);
            }
        }
        const Float8 outTangent = from[3];
        const Float8 inTangent = to[2];
        // A non-finite tangent (exponent all ones) makes the segment a step
        // that holds the first key's value.
        const __m256i exponent = _mm256_set1_epi32(0x7F800000);
        const auto nonFinite = [&](__m256 x) {
            return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_castps_si256(x), exponent), exponent);
        };
        const uint32_t stepLanes =
            segmentLanes & VectorMath::LaneBits(_mm256_or_si256(nonFinite(outTangent.v), nonFinite(inTangent.v)));
        if (stepLanes != 0) {
            alignas(32) float values[kLanes];
            _mm256_store_ps(values, from[1]);
            for (uint32_t m = stepLanes; m != 0; m &= m - 1) results[__builtin_ctz(m)] = values[__builtin_ctz(m)];
            segmentLanes &= ~stepLanes;
            if (segmentLanes == 0) return;
        }
        // Handle weights: the leaving one when the first key's mode is >= 2,
        // the arriving one when the second key's mode is > 0, else 1/3.
        const Float8 third = Helper::kOneThird;
        const auto modeAbove = [](__m256 mode, int32_t bound) {  // weightedMode > bound, as a lane mask
            return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_castps_si256(mode), _mm256_set1_epi32(bound)));
        };
        const Float8 wOut = _mm256_blendv_ps(third.v, from[7], modeAbove(from[5], 1));
        const Float8 wIn = _mm256_blendv_ps(third.v, to[6], modeAbove(to[5], 0));

        Float8 u = 0.0f;
        const Helper::Segment<Float8> segment =
            Helper::Segment<Float8>::Of(x0, from[0], to[0], from[1], to[1], outTangent, inTangent, wOut, wIn, u);

        // Newton phase (Helper::GetTWithNewtonMethod per lane). `result` ends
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

private:
    // The addresses of keys index (four lanes) of the key arrays at keys
    // (four 64-bit addresses): keys + 32 index.
    static __m256i KeyAddresses(__m256i keys, __m128i index) {
        static_assert(sizeof(Keyframe) == 32);
        return _mm256_add_epi64(keys, _mm256_slli_epi64(_mm256_cvtepi32_epi64(index), 5));
    }

    // NativeAnimationCurveHelper::GetInsertionIndexForSortedArray in eight
    // lanes (lengths >= 2, times t; keyTimes(index) gives the time of key
    // index of each lane's curve, index < length): in each lane the binary
    // search of NativeSortExtension with KeyframeComparer, probe for probe (mid = offset + l / 2, then
    // l = (l - 1) / 2 and offset = mid + 1 when the time is greater, else
    // l = l / 2), in the comparer's order (NaN equal to NaN and below every
    // number, 0 == -0). A lane's search ends at its first probe that
    // compares equal, or when l reaches 0, after at most bit-width(length)
    // probes; all lanes take `steps` probes (the widest length's), and the
    // probes after a lane's end move nothing. Every read is inside the keys:
    // offset + l <= length throughout, and a probe at l == 0 (mid = offset,
    // possibly length) reads the last key instead and is ignored.
    template <class KeyTimes>
    static __m256i InsertionIndex(__m256i length, VectorMath::Float8 t, int32_t steps, KeyTimes keyTimes) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i last = _mm256_sub_epi32(length, _mm256_set1_epi32(1));
        const __m256 timeNaN = _mm256_cmp_ps(t.v, t.v, _CMP_UNORD_Q);
        __m256i offset = zero;
        __m256i found = _mm256_set1_epi32(-1);  // index of the equal key, -1 while none
        __m256i l = length;
        for (int32_t step = 0; step < steps; ++step) {
            const __m256i mid = _mm256_add_epi32(offset, _mm256_srli_epi32(l, 1));
            const __m256 key = keyTimes(_mm256_min_epi32(mid, last));
            const __m256 keyNaN = _mm256_cmp_ps(key, key, _CMP_UNORD_Q);
            // Compare(time, key) > 0 and < 0
            const __m256 greater = _mm256_or_ps(_mm256_cmp_ps(t.v, key, _CMP_GT_OQ), _mm256_andnot_ps(timeNaN, keyNaN));
            const __m256 less = _mm256_or_ps(_mm256_cmp_ps(t.v, key, _CMP_LT_OQ), _mm256_andnot_ps(keyNaN, timeNaN));
            const __m256i probing = _mm256_andnot_si256(_mm256_cmpeq_epi32(l, zero), _mm256_cmpgt_epi32(zero, found));
            const __m256i equal = _mm256_andnot_si256(_mm256_castps_si256(_mm256_or_ps(greater, less)), probing);
            found = _mm256_blendv_epi8(found, mid, equal);
            const __m256i right = _mm256_and_si256(probing, _mm256_castps_si256(greater));  // -1 or 0
            offset = _mm256_blendv_epi8(offset, _mm256_add_epi32(mid, _mm256_set1_epi32(1)), right);
            l = _mm256_srli_epi32(_mm256_add_epi32(l, right), 1);
        }
        return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(found), _mm256_castsi256_ps(offset),
                                                    _mm256_castsi256_ps(found)));  // offset where found < 0
    }
};

}  // namespace Kovrel::Collections
