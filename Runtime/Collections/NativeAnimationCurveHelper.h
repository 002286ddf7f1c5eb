// NativeAnimationCurveHelper: evaluates a keyframed curve at a time.
//
//   time --WrapTime--> t --BinarySearch--> key pair (a, b) --segment--> value
//
// 1. WrapTime maps a time below 0 by the pre-wrap mode and a time after the
//    last key by the post-wrap mode (clamp, loop, ping-pong, or unchanged).
// 2. A binary search over the key times (KeyframeComparer) gives the index j
//    of a key at t or the insertion index of t; j picks the pair: j == 0 the
//    first segment, j == length the last one, else (j - 1, j).
// 3. The segment is a cubic Bezier curve in the (time, value) plane:
//       P = (t0, t0 + dt*wOut, t1 - dt*wIn, t1)            time coordinate X(u)
//       Q = (y0, y0 + dt*outTan*wOut, y1 - dt*inTan*wIn, y1)  value coordinate Y(u)
//    X(u) = t is solved for u by at most 20 Newton steps, then, if they fail,
//    at most 20 bisection steps over the limits [lo, hi] the Newton steps
//    narrowed; the result is Y(u). A non-finite tangent makes the segment a
//    step holding the first key's value.
//
// Every step is 32-bit float arithmetic in the order written (the loop
// remainder alone is 64-bit). The coefficient and polynomial sums keep the
// order of a four-lane matrix-vector product, including the products with
// the basis matrices' zero entries, so an infinite control point turns every
// coefficient into NaN. Nothing is allocated, nothing is written, and the work
// is bounded: one search, 20 + 20 iterations at most.
//
// A NaN from the segment always comes out as the default NaN 0xFFC00000, so
// every build gives the same bits.
//
// Curves with fewer than two keys have no segment: length <= 0 evaluates to 0
// without touching the key pointer, and a single key is a constant curve that
// evaluates to that key's value.
//
// The segment's arithmetic (set-up, polynomials, Newton step, min/max) is
// written once over F = float and F = VectorMath::Float8, so that the
// eight-lane evaluation of NativeAnimationCurveLanes.h performs the very same
// IEEE operation on the same operands in every lane.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "Runtime/Collections/KeyframeComparer.h"
#include "Runtime/Internal/VectorMath.h"
#include "host/Abort.h"
#include "host/HostTypes.h"

namespace Kovrel::Collections {

// The generic binary search of the host's collection library, for key types
// that carry a comparer with Compare(x, y) returning <0, 0 or >0.
struct NativeSortExtension {
    // Keys checked for comparer consistency before a search: key 0 and up to
    // seven keys after it.
    static constexpr int32_t kConsistencyCheckKeys = 8;

    // Returns the index of an element that compares equal to value, or the
    // complement (-offset - 1) of the index at which value would be inserted.
    template <class T, class U>
    static int32_t BinarySearch(const T* ptr, int32_t length, const T& value, U comp) {
        if constexpr (!IsTotalOrder<U>()) CheckComparer(ptr, length, comp);
        int32_t offset = 0;
        for (int32_t l = length; l != 0; l >>= 1) {
            const int32_t mid = offset + (l >> 1);
            const int32_t c = comp.Compare(value, ptr[mid]);
            if (c == 0) return mid;
            if (c > 0) {
                offset = mid + 1;
                --l;
            }
        }
        return ~offset;
    }

private:
    // A comparer that declares kTotalOrder = true (a total, antisymmetric
    // order for every pair, as KeyframeComparer's) always passes
    // CheckComparer, so the check is left out for it: same results, no abort
    // possible either way.
    template <class U>
    static constexpr bool IsTotalOrder() {
        if constexpr (requires { U::kTotalOrder; }) {
            return U::kTotalOrder;
        } else {
            return false;
        }
    }

    static int32_t Sign(int32_t c) { return (c > 0) - (c < 0); }

    // A comparer must find key 0 equal to itself and, against each following
    // key, give opposite answers in the two argument orders.
    template <class T, class U>
    static void CheckComparer(const T* ptr, int32_t length, U comp) {
        const int32_t n = length < kConsistencyCheckKeys ? length : kConsistencyCheckKeys;
        if (n <= 0) return;
        if (comp.Compare(ptr[0], ptr[0]) != 0) {
            Abort(kInvalidOperationException,
                  "The comparer is inconsistent: element 0 does not compare equal to itself.");
        }
        for (int32_t i = 1; i < n; ++i) {
            if (Sign(comp.Compare(ptr[0], ptr[i])) != -Sign(comp.Compare(ptr[i], ptr[0]))) {
                Abort(kInvalidOperationException,
                      AbortMessage() << "The comparer is inconsistent: comparing element 0 with element " << i
                                     << " in both orders does not give opposite results.");
            }
        }
    }
};

struct NativeAnimationCurveHelper {
    // The 32-bit float nearest to 1/3 (0.33333334): the weight of an unweighted handle.
    static constexpr float kOneThird = 1.0f / 3.0f;
    // The 32-bit float nearest to 1e-7: both root finders stop at |X(u) - t| <= this.
    static constexpr float kTolerance = 1e-7f;
    static constexpr int32_t kMaxNewtonSteps = 20;
    static constexpr int32_t kMaxBisectionSteps = 20;

    // The curve's value at time; ptr holds length keys sorted by time.
    // Inlined into NativeAnimationCurve::Evaluate: a curve record's commit
    // makes one call, for the safety checks, the search and the segment.
    [[gnu::always_inline]] static float Evaluate(const Keyframe* ptr, int32_t length, int32_t preWrapMode,
                                                 int32_t postWrapMode, float time) {
        if (length <= 0) return 0.0f;           // no keys: nothing to read, not even ptr
        if (length == 1) return ptr[0].value;   // one key: a constant curve
        const float t = WrapTime(ptr, length, preWrapMode, postWrapMode, time);
        const int32_t a = FirstKeyOfSegment(length, GetInsertionIndexForSortedArray(ptr, length, t));
        return Evaluate(t, ptr[a], ptr[a + 1]);  // the keys are only read: no copies
    }

    // The segment's first key for the search result j of a curve of length
    // >= 2 keys: j == 0 the first segment, j == length the last one, else
    // (j - 1, j).
    static int32_t FirstKeyOfSegment(int32_t length, int32_t j) {
        if (j == 0) return 0;
        if (j == length) return length - 2;
        return j - 1;
    }

    // The time after the pre- or post-wrap mode; length >= 1.
    //   time < 0     -> preWrapMode       time > last -> postWrapMode
    //   0, 8: 0 (pre) / last (post)   1: 0   2: loop   4: ping-pong   other: unchanged
    static float WrapTime(const Keyframe* ptr, int32_t length, int32_t preWrapMode, int32_t postWrapMode,
                          float time) {
        const float last = ptr[length - 1].time;
        bool pre;
        if (time < 0.0f) {
            pre = true;
        } else if (time > last) {
            pre = false;
        } else {
            return time;  // inside, and NaN
        }
        const uint32_t mode = static_cast<uint32_t>(pre ? preWrapMode : postWrapMode);
        if (mode > 8u) return time;  // negative modes land here too
        switch (static_cast<WrapMode>(mode)) {
            case WrapMode::Default:
            case WrapMode::ClampForever:
                return pre ? 0.0f : last;
            case WrapMode::Once:
                return 0.0f;
            case WrapMode::Loop:
                return Loop(time, last, ptr[0].time);
            case WrapMode::PingPong:
                return PingPong(time, last - ptr[0].time);
            default:
                return time;  // 3, 5, 6, 7
        }
    }

    // The index of a key at time, or the index at which time would be inserted.
    static int32_t GetInsertionIndexForSortedArray(const Keyframe* ptr, int32_t length, float time) {
        if (length <= 0) return 0;
        Keyframe value{};
        value.time = time;
        const int32_t r = NativeSortExtension::BinarySearch(ptr, length, value, KeyframeComparer{});
        return r >= 0 ? r : ~r;
    }

    // One segment from keyframe to nextKeyframe at time t. Inlined into the
    // key search above, so the keys are read in place.
    [[gnu::always_inline]] static float Evaluate(float time, const Keyframe& keyframe,
                                                 const Keyframe& nextKeyframe) {
        const float outTangent = keyframe.outTangent;
        const float inTangent = nextKeyframe.inTangent;
        if (!std::isfinite(outTangent) || !std::isfinite(inTangent)) return keyframe.value;  // a step

        float u;
        const Segment<float> segment = Segment<float>::Of(time, keyframe.time, nextKeyframe.time, keyframe.value,
                                                          nextKeyframe.value, outTangent, inTangent,
                                                          OutWeight(keyframe), InWeight(nextKeyframe), u);
        Limits limits{0.0f, 1.0f};
        const float error = GetTWithNewtonMethod(segment.x, segment.dx, time, u, limits);
        if (error > kTolerance) u = GetTWithBisectionMethod(segment.x, time, u, limits);
        return DefaultNaN(CubicBezier(segment.y, u));
    }

    // Handle weights: mode 1 weights only the arriving handle; 2 and above
    // weight both.
    static float OutWeight(const Keyframe& keyframe) {
        return keyframe.weightedMode >= 2 ? keyframe.outWeight : kOneThird;
    }
    static float InWeight(const Keyframe& nextKeyframe) {
        return nextKeyframe.weightedMode > 0 ? nextKeyframe.inWeight : kOneThird;
    }

    // The one NaN a segment evaluates to. Where two NaNs meet in one
    // operation the result's sign and payload follow the operand order the
    // compiler picked, so the optimised and the debug build could differ;
    // every NaN result is therefore given as the platform's default NaN (the
    // one 0/0 gives).
    static constexpr float kDefaultNaN = std::bit_cast<float>(0xFFC00000u);
    static float DefaultNaN(float value) { return value == value ? value : kDefaultNaN; }

private:
    friend struct NativeAnimationCurveLanes;

    // Power-basis coefficients c0 + c1 u + c2 u^2 + c3 u^3 of a cubic Bezier
    // curve over the points A0..A3:
    //
    //   | c0 |   |  1  0  0  0 | | A0 |
    //   | c1 | = | -3  3  0  0 | | A1 |
    //   | c2 |   |  3 -6  3  0 | | A2 |
    //   | c3 |   | -1  3 -3  1 | | A3 |
    //
    // each row summed left to right, zero entries included.
    template <class F>
    struct Cubic {
        F c0, c1, c2, c3;

        static Cubic FromBezier(F a0, F a1, F a2, F a3) {
            return {((a0 + 0.0f * a1) + 0.0f * a2) + 0.0f * a3,
                    ((-3.0f * a0 + 3.0f * a1) + 0.0f * a2) + 0.0f * a3,
                    ((3.0f * a0 + -6.0f * a1) + 3.0f * a2) + 0.0f * a3,
                    ((-1.0f * a0 + 3.0f * a1) + -3.0f * a2) + a3};
        }
    };

    // X'(u) = (g1 u + g0) + g2 u^2 and X''(u) = e1 u + e0 (1 - u), from the
    // scaled differences d = 3 (P1 - P0, P2 - P1, P3 - P2):
    //
    //   | g0 |   |  1  0  0 | | d0 |      e0 = (d1 - d0) + (d1 - d0)
    //   | g1 | = | -2  2  0 | | d1 |      e1 = (d2 - d1) + (d2 - d1)
    //   | g2 |   |  1 -2  1 | | d2 |
    template <class F>
    struct Derivatives {
        F g0, g1, g2, e0, e1;

        static Derivatives Of(F p0, F p1, F p2, F p3) {
            const F d0 = (p1 - p0) * 3.0f;
            const F d1 = (p2 - p1) * 3.0f;
            const F d2 = (p3 - p2) * 3.0f;
            return {(d0 + 0.0f * d1) + 0.0f * d2,  // g0
                    (-2.0f * d0 + 2.0f * d1) + 0.0f * d2,  // g1
                    (d0 + -2.0f * d1) + d2,  // g2
                    (d1 - d0) + (d1 - d0),  // e0
                    (d2 - d1) + (d2 - d1)};  // e1
        }

        F First(F u) const { return (g1 * u + g0) + g2 * (u * u); }
        F Second(F u) const { return e1 * u + e0 * (1.0f - u); }
    };

    // The segment's polynomials from its keys' times, values, tangents and
    // handle weights, with the first Newton guess u = (time - t0) / dt. The
    // guess is divided first: its division has the longest latency of the
    // set-up and nothing but the key times feeds it, so it runs while the
    // coefficients are summed.
    template <class F>
    struct Segment {
        Cubic<F> x;        // time coordinate X(u)
        Cubic<F> y;        // value coordinate Y(u)
        Derivatives<F> dx;  // X'(u), X''(u)

        [[gnu::always_inline]] static Segment Of(F time, F t0, F t1, F y0, F y1, F outTangent, F inTangent, F wOut,
                                                 F wIn, F& u) {
            const F dt = t1 - t0;
            u = (time - t0) / dt;
            // Control points: time (P) and value (Q).
            const F p0 = t0;
            const F p1 = t0 + dt * wOut;
            const F p2 = t1 - dt * wIn;
            const F p3 = t1;
            const F q0 = y0;
            const F q1 = dt * (outTangent * wOut) + y0;
            const F q2 = y1 - dt * (inTangent * wIn);
            const F q3 = y1;
            return {Cubic<F>::FromBezier(p0, p1, p2, p3), Cubic<F>::FromBezier(q0, q1, q2, q3),
                    Derivatives<F>::Of(p0, p1, p2, p3)};
        }
    };

    struct Limits {
        float lo;  // X(lo) is known to lie at or below the time
        float hi;  // X(hi) is known to lie above it
    };

    // min and max that keep the first argument when the second is NaN.
    template <class F>
    static F Min(F a, F b) { return VectorMath::Select(VectorMath::IsNaN(b) | (a < b), a, b); }
    template <class F>
    static F Max(F a, F b) { return VectorMath::Select(VectorMath::IsNaN(b) | (a > b), a, b); }
    // max(lo, min(hi, u)): a NaN u gives hi.
    template <class F>
    static F Clamp(F u, F lo, F hi) { return Max(lo, Min(hi, u)); }

    // (c2 u^2 + c3 u^3) + (c0 + c1 u), with u^2 = u u and u^3 = u u^2.
    template <class F>
    static F CubicBezier(const Cubic<F>& c, F u) {
        const F u2 = u * u;
        const F u3 = u * u2;
        return (c.c2 * u2 + c.c3 * u3) + (c.c0 + c.c1 * u);
    }

    // x above the time moves hi down to u, otherwise (equal, NaN) lo up to u.
    // Both candidates are formed and one is kept by selects: which side moves
    // depends on the last bit of X(u) - time, a coin toss for the branch
    // predictor, and the limits matter only when bisection follows.
    static void UpdateTLimits(float x, float time, float u, Limits& limits) {
        const float clamped = Clamp(u, limits.lo, limits.hi);
        const bool above = x > time;
        limits.hi = above ? clamped : limits.hi;
        limits.lo = above ? limits.lo : clamped;
    }

    // One Newton step on f(u) = X(u) - time, damped by the curvature term:
    //   u' = u - f X' / (X'' f + X'^2)
    template <class F>
    static F UseNewtonMethod(const Derivatives<F>& dx, F f, F u) {
        const F first = dx.First(u);
        const F second = dx.Second(u);
        return u - (f * first) / (second * f + first * first);
    }

    // The Newton phase. On success u holds the root and the result is its
    // error (at most the tolerance, or NaN); on failure or exhaustion u is
    // the last accepted parameter and the result is an error above the
    // tolerance, with limits narrowed by every completed step.
    static float GetTWithNewtonMethod(const Cubic<float>& x, const Derivatives<float>& dx, float time, float& u,
                                      Limits& limits) {
        float previousError = FLT_MAX;
        for (int32_t step = 0; step < kMaxNewtonSteps; ++step) {
            const float xu = CubicBezier(x, u);
            const float f = xu - time;
            const float error = std::fabs(f);
            if (error > previousError) return previousError;  // diverging
            const float next = UseNewtonMethod(dx, f, u);
            if (next < 0.0f || next > 1.0f) return previousError;  // left the segment
            UpdateTLimits(xu, time, u, limits);
            if (!(error > kTolerance)) {
                u = next;
                return error;
            }
            previousError = error;
            u = next;
        }
        return previousError;
    }

    // The bisection phase over [lo, hi]; after the last step the last
    // midpoint stands, whatever its error.
    static float GetTWithBisectionMethod(const Cubic<float>& x, float time, float u, Limits& limits) {
        for (int32_t step = 0; step < kMaxBisectionSteps; ++step) {
            const float mid = (limits.hi + limits.lo) * 0.5f;
            const float xm = CubicBezier(x, mid);
            u = mid;
            if (!(std::fabs(xm - time) > kTolerance)) break;
            if (xm > time) {
                limits.hi = Clamp(mid, limits.lo, limits.hi);
            } else {
                limits.lo = Clamp(mid, limits.lo, limits.hi);
            }
        }
        return u;
    }

    // Loop: R = time rem last (sign of time), then R - first.
    // |time| < |last| leaves R = time; otherwise
    //   R = (float)(time - trunc(time / last) * last)   in 64 bits.
    static float Loop(float time, float last, float first) {
        float r;
        if (std::fabs(time) < std::fabs(last)) {
            r = time;
        } else {
            const double t = time;
            const double l = last;
            r = static_cast<float>(t - std::trunc(t / l) * l);
        }
        return r - first;
    }

    // Ping-pong over [0, span]:
    //   D = 2 span; R = time - D floor(time / D), limited to [0, D];
    //   result = span - |R - span|
    static float PingPong(float time, float span) {
        const float d = span + span;
        float r = time - d * std::floor(time / d);
        if (r < 0.0f) {
            r = 0.0f;
        } else if (d < r) {
            r = d;
        }
        return span - std::fabs(r - span);
    }
};

}  // namespace Kovrel::Collections
