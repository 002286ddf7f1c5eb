// VectorMath: the sine, cosine, base-2 exponential and powers that the easing
// functions and the vibration helper use, on float lanes (AVX2), with scalar
// forms that run the very same lanes.
//
// Each routine widens its float arguments to double, works in double lanes
// (four per AVX2 register) with plain IEEE operations, and rounds once to
// float at the end. The double work carries about 2^-50 relative error, so the
// float result is within 0.51 ulp of the true value: well inside what the
// easing rules allow (sin/cos 3.5 ulp, pow 1 ulp, exp2 a few ulp), and the
// exact values come out by construction:
//   - Exp2(y): 2^y = 2^n * 2^f with n = nearest integer of y, f = y - n exact
//     in [-0.5, 0.5], 2^f a degree-8 Taylor polynomial (3e-10); at an integer
//     f = 0 and the polynomial is exactly 1, so 2^n is exact wherever a float
//     holds it; y >= 128 gives +inf and y < -150 gives +0 by the final
//     rounding; NaN stays NaN.
//   - PowOfE(y): 2.7182817^y = 2^(y * log2(2.7182817)), the product in double.
//   - Pow3/Pow4/Pow5(b): b^n as a product in double (b*b is exact, so b^3 and
//     b^4 round once in double, b^5 twice) rounded to float: pow(0, n),
//     pow(+-1, n) and every other exactly representable power are exact, a
//     negative base gives the mirrored magnitude with the sign of its parity.
//   - Sin(x), Cos(x): x = n * pi/2 + r, |r| <= pi/4, then a Taylor polynomial
//     of sin r or cos r chosen and signed by n mod 4 (sin(0) = 0 with its
//     sign, cos(0) = 1 exactly). For |x| < 2^20 the reduction is Cody-Waite in
//     double with pi/2 in two pieces (n * the first piece and x minus it are
//     exact, the second piece leaves an error below 2^-66);
//     larger arguments are reduced exactly per lane (ReduceLarge, integer
//     arithmetic on the bits of 2/pi) and join the same polynomial.
//
// There is one implementation of each routine: the 8-lane form is two 4-lane
// halves and the scalar form is lane 0 of a 4-lane call with the argument in
// every lane, so scalar code, lane code, -O0 and -O2 builds all give the same
// bits (no fused multiply-add: the build forbids contraction).
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace Kovrel::VectorMath {

namespace Detail {

// --- constants (double, given in hexadecimal: the bits are the value) --------

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;    // 2/pi
constexpr double kHalfPi1 = 0x1.921fb544p+0;          // pi/2, first 33 bits
constexpr double kHalfPi2 = 0x1.0b4611a626331p-34;    // pi/2 - kHalfPi1, rounded
constexpr double kHalfPi = 0x1.921fb54442d18p+0;      // pi/2 rounded (large-argument reduction)
constexpr double kRoundMagic = 0x1.8p52;               // x + 1.5 * 2^52 - 1.5 * 2^52 rounds x to an integer
constexpr double kLog2E = 0x1.715475968cddcp+0;        // log2(2.7182817f), the float nearest e
constexpr double kExp2Low = -200.0;                    // 2^-200 and 2^200 round to float 0 and inf
constexpr double kExp2High = 200.0;
constexpr float kSmallArgument = 0x1p20f;              // Cody-Waite serves |x| below this
constexpr float kNoReduction = 0.78f;                  // |x| * 2/pi < 0.497 here: n = 0, r = x

// 2^f = sum (ln 2)^k / k! f^k, k = 0..8 (Taylor, |f| <= 0.5: relative error < 3e-10)
constexpr double kExp2C1 = 0x1.62e42fefa39efp-1;
constexpr double kExp2C2 = 0x1.ebfbdff82c58fp-3;
constexpr double kExp2C3 = 0x1.c6b08d704a0c0p-5;
constexpr double kExp2C4 = 0x1.3b2ab6fba4e77p-7;
constexpr double kExp2C5 = 0x1.5d87fe78a6731p-10;
constexpr double kExp2C6 = 0x1.430912f86c787p-13;
constexpr double kExp2C7 = 0x1.ffcbfc588b0c7p-17;
constexpr double kExp2C8 = 0x1.62c0223a5c824p-20;

// sin r = r (1 + S3 r^2 + S5 r^4 + ... + S11 r^10),  1/k! with alternating signs
// (Taylor, |r| <= pi/4: relative error < 1e-11)
constexpr double kSinS3 = -0x1.5555555555555p-3;
constexpr double kSinS5 = 0x1.1111111111111p-7;
constexpr double kSinS7 = -0x1.a01a01a01a01ap-13;
constexpr double kSinS9 = 0x1.71de3a556c734p-19;
constexpr double kSinS11 = -0x1.ae64567f544e4p-26;
// cos r = 1 + r^2 (C2 + C4 r^2 + ... + C12 r^10)  (relative error < 1e-12)
constexpr double kCosC2 = -0x1p-1;
constexpr double kCosC4 = 0x1.5555555555555p-5;
constexpr double kCosC6 = -0x1.6c16c16c16c17p-10;
constexpr double kCosC8 = 0x1.a01a01a01a01ap-16;
constexpr double kCosC10 = -0x1.27e4fb7789f5cp-22;
constexpr double kCosC12 = 0x1.1eed8eff8d898p-29;

// The bits of 2/pi after the binary point, 32 per word, most significant
// first, behind one word of zeros (so a window may start a little before the
// point): word k + 1 holds the bits of weight 2^-(32k + 1) .. 2^-(32k + 32).
constexpr uint32_t kTwoOverPiBits[] = {
    0x00000000u, 0xA2F9836Eu, 0x4E441529u, 0xFC2757D1u, 0xF534DDC0u, 0xDB629599u, 0x3C439041u, 0xFE5163ABu,
    0xDEBBC561u, 0xB7246E3Au, 0x424DD2E0u, 0x06492EEAu, 0x09D1921Cu, 0xFE1DEB1Cu, 0xB129A73Eu,
};

// Four double lanes as a value type, so that the arithmetic below is written
// once for one value (D = double) and for four lanes (D = Double4): the
// operators are the same single IEEE operations.
struct Double4 {
    __m256d v;
    Double4(__m256d lanes) : v(lanes) {}
    Double4(double x) : v(_mm256_set1_pd(x)) {}  // the same value in every lane
};
inline Double4 operator+(Double4 a, Double4 b) { return _mm256_add_pd(a.v, b.v); }
inline Double4 operator-(Double4 a, Double4 b) { return _mm256_sub_pd(a.v, b.v); }
inline Double4 operator*(Double4 a, Double4 b) { return _mm256_mul_pd(a.v, b.v); }

// x - n * pi/2 for |n| < 2^20: n * piece1 is exact and x - n * piece1 is
// exact (Sterbenz); n * piece2 and the last difference round once each, an
// error far below the remainder's own size (|r| > 2^-28 for float x < 2^20).
template <class D> inline D ReduceSmall(D x, D n) { return (x - n * kHalfPi1) - n * kHalfPi2; }

// Estrin's scheme in r^2, r^4, r^8 (short dependency chains).
// sin r = r (1 + r^2 (S3 + S5 r^2 + ...)): r as the last factor keeps the
// sign of zero (sin(-0) = -0).
template <class D> inline D SinPolynomial(D r, D r2, D r4, D r8) {
    const D low = r2 * kSinS5 + kSinS3;   // S3 + S5 r^2
    const D high = r2 * kSinS9 + kSinS7;  // S7 + S9 r^2
    const D p = (low + r4 * high) + r8 * kSinS11;
    return r * (r2 * p + 1.0);
}
// cos r = 1 + r^2 (C2 + C4 r^2 + ...)
template <class D> inline D CosPolynomial(D r2, D r4, D r8) {
    const D low = r2 * kCosC4 + kCosC2;
    const D mid = r2 * kCosC8 + kCosC6;
    const D high = r2 * kCosC12 + kCosC10;
    const D p = (low + r4 * mid) + r8 * high;
    return r2 * p + 1.0;
}
// 2^f for f in [-0.5, 0.5], Estrin's scheme: pairs c_k + c_(k+1) f, pairs of
// pairs with f^2, then f^4, the last term with f^8.
template <class D> inline D Exp2Polynomial(D f) {
    const D f2 = f * f;
    const D f4 = f2 * f2;
    const D f8 = f4 * f4;
    const D p01 = f * kExp2C1 + 1.0;
    const D p23 = f * kExp2C3 + kExp2C2;
    const D p45 = f * kExp2C5 + kExp2C4;
    const D p67 = f * kExp2C7 + kExp2C6;
    const D p03 = p01 + f2 * p23;
    const D p47 = p45 + f2 * p67;
    return (p03 + f4 * p47) + f8 * kExp2C8;
}

// The integer that kRoundMagic rounding left in the low bits: (x + magic)'s
// bits minus magic's bits is the nearest integer of x, as a 64-bit integer.
inline __m256i RoundedInteger(__m256d shifted) {
    return _mm256_sub_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(_mm256_set1_pd(kRoundMagic)));
}
inline int64_t RoundedInteger(double shifted) {
    return std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(kRoundMagic);
}

// 64 bits of the 2/pi bit string starting at bit `position` of
// kTwoOverPiBits (bit 0 = the most significant bit of word 0).
inline uint64_t TwoOverPiWindow64(uint32_t position) {
    const uint32_t word = position >> 5, shift = position & 31u;
    const uint64_t head = (static_cast<uint64_t>(kTwoOverPiBits[word]) << 32) | kTwoOverPiBits[word + 1];
    if (shift == 0) return head;
    return (head << shift) | (kTwoOverPiBits[word + 2] >> (32u - shift));
}

// Exact reduction of a finite float x with |x| >= 2^20: x * 2/pi = q + f with
// q an integer (returned mod 4 in `quadrant`) and f in [-0.5, 0.5); returns
// r = f * pi/2. x = m * 2^e with m the 24-bit significand; the bits of 2/pi of
// weight 2^-i with e - i >= 2 add multiples of 4 to x * 2/pi and are dropped,
// the next 128 bits form W, and m * W * 2^-126 (taken mod 2^128) is x * 2/pi
// mod 4 with an error below 2^-100.
inline double ReduceLarge(float x, uint32_t& quadrant) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const int32_t e = static_cast<int32_t>((bits >> 23) & 0xFFu) - 150;  // x = m * 2^e, e >= -3 here
    const uint64_t m = (bits & 0x007FFFFFu) | 0x00800000u;
    // Window starts at the bit of weight 2^-(e - 1), which sits at position e - 1 + 31.
    const uint32_t position = static_cast<uint32_t>(e - 1 + 31);
    const unsigned __int128 w = (static_cast<unsigned __int128>(TwoOverPiWindow64(position)) << 64) |
                                TwoOverPiWindow64(position + 64u);
    const unsigned __int128 product = w * m;  // mod 2^128: x * 2/pi mod 4, scaled by 2^126
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << 125;
    const unsigned __int128 rounded = product + half;
    quadrant = static_cast<uint32_t>(rounded >> 126);  // nearest integer, mod 4
    // f * 2^126 as a signed 128-bit number in [-2^125, 2^125)
    const __int128 fraction = static_cast<__int128>(rounded & ((static_cast<unsigned __int128>(1) << 126) - 1u)) -
                              static_cast<__int128>(half);
    const int64_t high = static_cast<int64_t>(fraction >> 64);                       // f * 2^62, truncated
    const int64_t low = static_cast<int64_t>(static_cast<uint64_t>(fraction) >> 1);  // the rest, * 2^63
    const double f = static_cast<double>(high) * 0x1p-62 + static_cast<double>(low) * 0x1p-125;
    const double r = f * kHalfPi;
    if (!(bits & 0x80000000u)) return r;
    // The bits gave |x|: for negative x, x * 2/pi = -q - f.
    quadrant = (4u - quadrant) & 3u;
    return -r;
}

// ReduceLarge for finite x; infinity and NaN give r = x - x (NaN), quadrant 0.
inline double ReduceLargeOrSpecial(float x, int64_t& quadrant) {
    if (!(x - x == 0.0f)) {
        quadrant = 0;
        return static_cast<double>(x - x);
    }
    uint32_t q;
    const double r = ReduceLarge(x, q);
    quadrant = static_cast<int64_t>(q);
    return r;
}

// sin(x + quarterTurns * pi/2) for the four lanes of x: quarterTurns is 0 for
// sine and 1 for cosine.
inline __m128 SinCos4(__m128 x, int64_t quarterTurns) {
    const Double4 xd = _mm256_cvtps_pd(x);
    // n = nearest integer of x * 2/pi, r = x - n * pi/2
    const Double4 shifted = xd * kTwoOverPi + kRoundMagic;
    const Double4 n = shifted - kRoundMagic;
    __m256i quadrant = RoundedInteger(shifted.v);
    Double4 r = ReduceSmall(xd, n);

    // Lanes with |x| >= 2^20, infinity or NaN: exact reduction, one lane at a
    // time (infinity gives NaN: x - x; a NaN argument goes on as it is).
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const int large = _mm_movemask_ps(_mm_cmp_ps(magnitude, _mm_set1_ps(kSmallArgument), _CMP_NLT_UQ));
    if (large != 0) {
        alignas(32) double rs[4];
        alignas(32) int64_t qs[4];
        alignas(16) float xs[4];
        _mm256_store_pd(rs, r.v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(qs), quadrant);
        _mm_store_ps(xs, x);
        for (int k = 0; k < 4; ++k) {
            if (large & (1 << k)) rs[k] = ReduceLargeOrSpecial(xs[k], qs[k]);
        }
        r = _mm256_load_pd(rs);
        quadrant = _mm256_load_si256(reinterpret_cast<const __m256i*>(qs));
    }

    const Double4 r2 = r * r;
    const Double4 r4 = r2 * r2;
    const Double4 r8 = r4 * r4;
    const Double4 s = SinPolynomial(r, r2, r4, r8);
    const Double4 c = CosPolynomial(r2, r4, r8);
    // quarter turn q (mod 4): sin r, cos r, -sin r, -cos r
    const __m256i q = _mm256_add_epi64(quadrant, _mm256_set1_epi64x(quarterTurns));
    const __m256d useCos = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d negate = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(2)), 62));
    const __m256d value = _mm256_xor_pd(_mm256_blendv_pd(s.v, c.v, useCos), negate);
    return _mm256_cvtpd_ps(value);
}

// The same for one value: the same reductions and polynomials, only the one
// polynomial the quadrant needs.
inline float SinCos1(float x, int64_t quarterTurns) {
    double r;
    int64_t quadrant;
    if (-kNoReduction < x && x < kNoReduction) {  // n = 0: the reduction gives r = x, bit for bit
        r = x;
        quadrant = 0;
    } else if (-kSmallArgument < x && x < kSmallArgument) {
        const double xd = x;
        const double shifted = xd * kTwoOverPi + kRoundMagic;
        quadrant = RoundedInteger(shifted);
        r = ReduceSmall(xd, shifted - kRoundMagic);
    } else {
        r = ReduceLargeOrSpecial(x, quadrant);
    }
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const int64_t q = quadrant + quarterTurns;
    const double value = (q & 1) ? CosPolynomial(r2, r4, r8) : SinPolynomial(r, r2, r4, r8);
    return static_cast<float>((q & 2) ? -value : value);
}

// 2^z for four double lanes, z already widened (NaN passes through):
// z clamped to [-200, 200], n = nearest integer, f = z - n (exact), then
// 2^f * 2^n with 2^n made from its exponent field, (n + 1023) << 52.
inline __m256d Exp2Double4(__m256d z) {
    const Double4 clamped = _mm256_min_pd(_mm256_max_pd(z, _mm256_set1_pd(kExp2Low)), _mm256_set1_pd(kExp2High));
    const Double4 shifted = clamped + kRoundMagic;
    const Double4 p = Exp2Polynomial(clamped - (shifted - kRoundMagic));
    const __m256i exponent =
        _mm256_slli_epi64(_mm256_add_epi64(RoundedInteger(shifted.v), _mm256_set1_epi64x(1023)), 52);
    const Double4 scaled = p * _mm256_castsi256_pd(exponent);  // exact: a power of two, no underflow
    return _mm256_blendv_pd(scaled.v, z, _mm256_cmp_pd(z, z, _CMP_UNORD_Q));
}

// The same for one value (max and min as maxpd/minpd: the second operand
// unless the first is greater/less).
inline double Exp2Double1(double z) {
    if (z != z) return z;
    double clamped = z;
    if (!(clamped > kExp2Low)) clamped = kExp2Low;
    if (!(clamped < kExp2High)) clamped = kExp2High;
    const double shifted = clamped + kRoundMagic;
    const double p = Exp2Polynomial(clamped - (shifted - kRoundMagic));
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(RoundedInteger(shifted) + 1023) << 52);
    return p * scale;
}

}  // namespace Detail

// The base of PowOfE: the float nearest e, whose log2 is kLog2E.
constexpr float kPowOfEBase = std::bit_cast<float>(0x402DF854u);  // 2.7182817

// --- four lanes -------------------------------------------------------------------

inline __m128 Sin4(__m128 x) { return Detail::SinCos4(x, 0); }
inline __m128 Cos4(__m128 x) { return Detail::SinCos4(x, 1); }
inline __m128 Exp2x4(__m128 y) { return _mm256_cvtpd_ps(Detail::Exp2Double4(_mm256_cvtps_pd(y))); }

// 2.7182817^y (the float nearest e raised to y) = 2^(y * log2(2.7182817))
inline __m128 PowOfE4(__m128 y) {
    return _mm256_cvtpd_ps(Detail::Exp2Double4(_mm256_mul_pd(_mm256_cvtps_pd(y), _mm256_set1_pd(Detail::kLog2E))));
}

// b^3, b^4 = (b^2)^2, b^5 = b^4 * b in double, rounded once to float
namespace Detail {
template <class D> inline D Cube(D b) { return b * b * b; }
template <class D> inline D Fourth(D b) {
    const D b2 = b * b;
    return b2 * b2;
}
template <class D> inline D Fifth(D b) {
    const D b2 = b * b;
    return b2 * b2 * b;
}
}  // namespace Detail
inline __m128 Pow3x4(__m128 b) { return _mm256_cvtpd_ps(Detail::Cube(Detail::Double4(_mm256_cvtps_pd(b))).v); }
inline __m128 Pow4x4(__m128 b) { return _mm256_cvtpd_ps(Detail::Fourth(Detail::Double4(_mm256_cvtps_pd(b))).v); }
inline __m128 Pow5x4(__m128 b) { return _mm256_cvtpd_ps(Detail::Fifth(Detail::Double4(_mm256_cvtps_pd(b))).v); }

// --- eight lanes: two halves of four --------------------------------------------

namespace Detail {
template <__m128 (*Routine)(__m128)>
inline __m256 Lanes8(__m256 x) {
    const __m128 low = Routine(_mm256_castps256_ps128(x));
    const __m128 high = Routine(_mm256_extractf128_ps(x, 1));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}
}  // namespace Detail

inline __m256 Sin8(__m256 x) { return Detail::Lanes8<Sin4>(x); }
inline __m256 Cos8(__m256 x) { return Detail::Lanes8<Cos4>(x); }
inline __m256 Exp2x8(__m256 y) { return Detail::Lanes8<Exp2x4>(y); }
inline __m256 PowOfE8(__m256 y) { return Detail::Lanes8<PowOfE4>(y); }
inline __m256 Pow3x8(__m256 b) { return Detail::Lanes8<Pow3x4>(b); }
inline __m256 Pow4x8(__m256 b) { return Detail::Lanes8<Pow4x4>(b); }
inline __m256 Pow5x8(__m256 b) { return Detail::Lanes8<Pow5x4>(b); }

// --- one value: the same arithmetic on one double --------------------------------

inline float Sin(float x) { return Detail::SinCos1(x, 0); }
inline float Cos(float x) { return Detail::SinCos1(x, 1); }
inline float Exp2(float y) { return static_cast<float>(Detail::Exp2Double1(y)); }
inline float PowOfE(float y) { return static_cast<float>(Detail::Exp2Double1(static_cast<double>(y) * Detail::kLog2E)); }
inline float Pow3(float b) { return static_cast<float>(Detail::Cube(static_cast<double>(b))); }
inline float Pow4(float b) { return static_cast<float>(Detail::Fourth(static_cast<double>(b))); }
inline float Pow5(float b) { return static_cast<float>(Detail::Fifth(static_cast<double>(b))); }

// --- eight float lanes as a value type --------------------------------------------
//
// Float8 lets a formula be written once for a float and for eight lanes:
// the operators are the single IEEE operations of the scalar code, a
// comparison gives a lane mask, and Select(mask, a, b) takes a where the
// mask is set (the lane form of c ? a : b). Math routines overload on it.

struct Mask8 {
    __m256 m;  // all ones where the comparison holds
};

struct Float8 {
    __m256 v;
    Float8(__m256 lanes) : v(lanes) {}
    Float8(float x) : v(_mm256_set1_ps(x)) {}  // the same value in every lane
};

inline Float8 operator+(Float8 a, Float8 b) { return _mm256_add_ps(a.v, b.v); }
inline Float8 operator-(Float8 a, Float8 b) { return _mm256_sub_ps(a.v, b.v); }
inline Float8 operator*(Float8 a, Float8 b) { return _mm256_mul_ps(a.v, b.v); }
inline Float8 operator-(Float8 a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)); }  // sign flip, as -x
// Ordered comparisons: a NaN lane compares false, as in scalar code.
inline Mask8 operator<(Float8 a, Float8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
inline Mask8 operator==(Float8 a, Float8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }

inline Float8 Select(Mask8 c, Float8 a, Float8 b) { return _mm256_blendv_ps(b.v, a.v, c.m); }
inline float Select(bool c, float a, float b) { return c ? a : b; }

inline Float8 Sin(Float8 x) { return Sin8(x.v); }
inline Float8 Cos(Float8 x) { return Cos8(x.v); }
inline Float8 Exp2(Float8 y) { return Exp2x8(y.v); }
inline Float8 Pow3(Float8 b) { return Pow3x8(b.v); }
inline Float8 Pow4(Float8 b) { return Pow4x8(b.v); }
inline Float8 Pow5(Float8 b) { return Pow5x8(b.v); }
inline Float8 Sqrt(Float8 y) { return _mm256_sqrt_ps(y.v); }  // correctly rounded, as sqrtss
inline float Sqrt(float y) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(y))); }

}  // namespace Kovrel::VectorMath
