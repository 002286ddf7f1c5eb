// Remainder: the 64-bit remainder of the motion clock, x - trunc(x / y) * y
// taken exactly, with the same bits as the C library's fmod for every input.
//
// fmod's result is always exact (it is representable), but the library
// computes it by long division, one bit of the quotient per step: about 40 ns
// for the quotients a running clock produces. Fmod64 takes the common case
// in a few operations and hands everything else to fmod itself:
//
//   fast case: 2^-900 <= |y|, |x| < 2^990, |x| < |y| * 2^52 (no NaN, no
//   infinite x, no subnormal or tiny y, quotient below 2^52):
//     |x| < |y|         -> x (what fmod returns there, -0 included)
//     q  = trunc(|x| / |y|), which is floor(|x| / |y|) or one more: the
//          quotient below 2^52 rounds by at most 1/4, an integer quotient is
//          exact, and rounding is monotonic
//     q|y| = p + e      exactly (Dekker's product: p rounded, e the error;
//                       no overflow or underflow in this range)
//     r  = (|x| - p) - e: |x| - p is exact (Sterbenz: p lies in [|x|/2, 2|x|]
//          for q >= 1), and r is the exact |x| - q|y|, a multiple of
//          ulp(|y|) no larger than |y|, so representable: the subtraction
//          rounds to itself
//     r < 0 (q one too large) -> r + |y|, again exact
//     result = r with the sign of x (fmod's sign rule, zero included).
//
// Every step is a plain IEEE double operation in a fixed order (no
// contraction), so optimised and unoptimised builds agree.
#pragma once

#include <cmath>

namespace Kovrel {

inline double Fmod64(double x, double y) {
    constexpr double kMinDivisor = 0x1p-900;   // Dekker's low parts stay normal above this
    constexpr double kMaxDividend = 0x1p990;   // the splitting product stays finite below this
    constexpr double kMaxQuotient = 0x1p52;    // q and q - 1 are exact integers below this
    constexpr double kSplit = 0x1p27 + 1.0;    // Veltkamp's splitter for 53-bit doubles
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    if (!(ay >= kMinDivisor && ax < kMaxDividend)) return std::fmod(x, y);  // NaN, inf x, tiny y, huge x
    if (ax < ay) return x;
    if (!(ax < ay * kMaxQuotient)) return std::fmod(x, y);
    const double q = std::trunc(ax / ay);
    // p + e = q * ay exactly: both factors split into 26-bit halves.
    const double p = q * ay;
    const double qc = kSplit * q;
    const double qHigh = qc - (qc - q);
    const double qLow = q - qHigh;
    const double yc = kSplit * ay;
    const double yHigh = yc - (yc - ay);
    const double yLow = ay - yHigh;
    const double e = ((qHigh * yHigh - p) + qHigh * yLow + qLow * yHigh) + qLow * yLow;
    double r = (ax - p) - e;
    if (r < 0.0) r = r + ay;
    return std::copysign(r, x);
}

}  // namespace Kovrel
