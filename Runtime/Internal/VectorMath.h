// VectorMath: the sine, cosine, base-2 exponential and powers that the easing
// functions and the vibration helper use, on float lanes (AVX2), with
// one-value forms that give the very same bits.
//
// Each routine widens its float arguments to double, works with plain IEEE
// double operations, and rounds once to float at the end. The double work
// carries at most about 2^-29 relative error, so the float result is within
// 0.54 ulp of the true value: well inside what the easing rules allow
// (sin/cos 3.5 ulp, pow 1 ulp, exp2 a few ulp), and the exact values come out
// by construction:
//   - Exp2(y): 2^y = 2^n * 2^f with n = nearest integer of y, f = y - n exact
//     in [-0.5, 0.5], 2^f = 1 + f E(f) with E a degree-5 minimax polynomial;
//     the result is 2^n + (2^n f) E(f), so at an integer (f = 0) it is 2^n
//     exactly wherever a float holds it; y >= 128 gives +inf and y < -150
//     gives +0 by the final rounding; NaN stays NaN.
//   - PowOfE(y): 2.7182817^y = 2^(y * log2(2.7182817)), the product in double.
//   - Pow3/Pow4/Pow5(b): b^n as a product in double (b*b is exact, so b^3 and
//     b^4 round once in double, b^5 twice) rounded to float: pow(0, n),
//     pow(+-1, n) and every other exactly representable power are exact, a
//     negative base gives the mirrored magnitude with the sign of its parity.
//   - Sin(x), Cos(x): x = n * pi/2 + r, |r| <= pi/4, then sin r = r (1 + u P)
//     or cos r = 1 + u Q (u = r^2, P and Q cubic minimax polynomials), chosen
//     and signed by n mod 4 (sin(0) = 0 with its sign, cos(0) = 1 exactly).
//     For |x| < 2^20 the reduction is Cody-Waite in double with pi/2 in two
//     pieces (n * the first piece and x minus it are exact, the second piece
//     leaves an error below 2^-66); larger arguments are reduced exactly
//     (ReduceLarge, integer arithmetic on the bits of 2/pi) and join the same
//     polynomial.
//
// Each routine has one arithmetic, written once as a template over one double
// (D = double) and four double lanes (D = Double4); the 8-lane forms are two
// 4-lane halves. The one-value forms are built for a short path: no branch on
// the quadrant (a table row per quadrant supplies the sign and the
// polynomial), only a rare, well predicted branch to an out-of-line path for
// huge, infinite or NaN arguments. The lanes make the same choices with masks
// and give the same values, so scalar code, lane code, -O0 and -O2 builds all
// give the same bits (no fused multiply-add: the build forbids contraction).
#pragma once

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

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
static_assert(kExp2Low == -kExp2High);
constexpr float kSmallArgument = 0x1p20f;              // Cody-Waite serves |x| below this

// 2^f = 1 + f E(f) for |f| <= 0.5, E of degree 5: a minimax fit of the
// relative error of 2^f (at most 2.0e-9, with the coefficients as rounded here)
constexpr double kExp2E1 = 0x1.62e430af27255p-1;
constexpr double kExp2E2 = 0x1.ebfbdc3c30178p-3;
constexpr double kExp2E3 = 0x1.c6aee88e7f2afp-5;
constexpr double kExp2E4 = 0x1.3b2d4cf1fc6c4p-7;
constexpr double kExp2E5 = 0x1.5f3e52fa8b2a6p-10;
constexpr double kExp2E6 = 0x1.41fbbbe5c1376p-13;

// For |r| <= pi/4 and u = r^2:
//   sin r = r (1 + u P(u)),   cos r = 1 + u Q(u),
// P and Q cubic, minimax fits of the relative error of sin r (at most 5.2e-12)
// and cos r (at most 6.4e-11), lowest power first. One row per quadrant
// q = 0..3 of sin(q pi/2 + r): sin r, cos r, -sin r, -cos r, where
// b = r * scale + offset is r, 1, -r or -1 exactly (the offset -0 keeps r's
// sign of zero) and the polynomial gives b (1 + u (P or Q)).
struct SinCosRow {
    double scale, offset;
    double c[4];
    double padding[2];  // a row per 64 bytes
};
constexpr double kSinP[4] = {-0x1.5555554c71d26p-3, 0x1.1111086a62029p-7, -0x1.a00f7f292988cp-13,
                             0x1.6cd1f2c401994p-19};
constexpr double kCosQ[4] = {-0x1.ffffffcb82e8dp-2, 0x1.55553c789945p-5, -0x1.6c07f1693cec6p-10,
                             0x1.99169fc7eb1dbp-16};
alignas(64) constexpr SinCosRow kSinCosRows[4] = {
    {1.0, -0.0, {kSinP[0], kSinP[1], kSinP[2], kSinP[3]}, {}},
    {0.0, 1.0, {kCosQ[0], kCosQ[1], kCosQ[2], kCosQ[3]}, {}},
    {-1.0, -0.0, {kSinP[0], kSinP[1], kSinP[2], kSinP[3]}, {}},
    {0.0, -1.0, {kCosQ[0], kCosQ[1], kCosQ[2], kCosQ[3]}, {}},
};
static_assert(sizeof(SinCosRow) == 64);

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

// Lane operations: select by mask (a where the mask is set), exclusive or,
// min/max (maxpd/minpd: the second operand unless the first is
// greater/less, so NaN gives the bound), masks of NaN.
inline Double4 Select(Double4 mask, Double4 a, Double4 b) { return _mm256_blendv_pd(b.v, a.v, mask.v); }
inline Double4 Xor(Double4 a, Double4 b) { return _mm256_xor_pd(a.v, b.v); }
inline Double4 Clamp(Double4 x, double low, double high) {
    return _mm256_min_pd(_mm256_max_pd(x.v, _mm256_set1_pd(low)), _mm256_set1_pd(high));
}
inline Double4 IsNaN(Double4 x) { return _mm256_cmp_pd(x.v, x.v, _CMP_UNORD_Q); }

// x - n * pi/2 for |n| < 2^20: n * piece1 is exact and x - n * piece1 is
// exact (Sterbenz); n * piece2 and the last difference round once each, an
// error far below the remainder's own size (|r| > 2^-28 for float x < 2^20).
template <class D> inline D ReduceSmall(D x, D n) { return (x - n * kHalfPi1) - n * kHalfPi2; }

// b (1 + u (low + u^2 high)) with u = r^2, low = c0 + c1 u, high = c2 + c3 u:
// sin r for b = r and the P row, cos r for b = 1 and the Q row, the
// quadrant's sign carried by b (negating a factor negates the product
// exactly). b as the last factor keeps the sign of zero (sin(-0) = -0);
// u = 0 gives exactly b (cos(0) = 1).
template <class D> inline D SinCosPolynomial(D b, D r, D c0, D c1, D c2, D c3) {
    const D u = r * r;
    const D u2 = u * u;
    const D low = u * c1 + c0;
    const D high = u * c3 + c2;
    return b * (u * (low + u2 * high) + 1.0);
}
// s 2^f for s = 2^n and |f| <= 0.5, 2^f = 1 + f E(f):
//   s + (s f) ((E1 + E2 f + f^2 (E3 + E4 f)) + f^4 (E5 + E6 f));
// f = 0 gives exactly s.
template <class D> inline D Exp2Scaled(D f, D s) {
    const D f2 = f * f;
    const D f4 = f2 * f2;
    const D p12 = f * kExp2E2 + kExp2E1;
    const D p34 = f * kExp2E4 + kExp2E3;
    const D p56 = f * kExp2E6 + kExp2E5;
    return s + (s * f) * ((p12 + f2 * p34) + f4 * p56);
}

// The integer that kRoundMagic rounding left in the low bits: (x + magic)'s
// bits minus magic's bits is the nearest integer of x, as a 64-bit integer.
inline __m256i RoundedInteger(Double4 shifted) {
    return _mm256_sub_epi64(_mm256_castpd_si256(shifted.v), _mm256_castpd_si256(_mm256_set1_pd(kRoundMagic)));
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
// Out of line (the rare path stays out of the inlined routines), the result
// in registers.
struct Reduced {
    double r;
    int64_t quadrant;
};
[[gnu::noinline]] inline Reduced ReduceLargeOrSpecial(float x) {
    if (!(x - x == 0.0f)) return {static_cast<double>(x - x), 0};
    uint32_t q;
    const double r = ReduceLarge(x, q);
    return {r, static_cast<int64_t>(q)};
}

// sin(x + quarterTurns * pi/2) for the four lanes of x: quarterTurns is 0 for
// sine and 1 for cosine.
inline __m128 SinCos4(__m128 x, int64_t quarterTurns) {
    const Double4 xd = _mm256_cvtps_pd(x);
    // n = nearest integer of x * 2/pi, r = x - n * pi/2
    const Double4 shifted = xd * kTwoOverPi + kRoundMagic;
    __m256i quadrant = RoundedInteger(shifted);
    Double4 r = ReduceSmall(xd, shifted - kRoundMagic);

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
            if (large & (1 << k)) {
                const Reduced reduced = ReduceLargeOrSpecial(xs[k]);
                rs[k] = reduced.r;
                qs[k] = reduced.quadrant;
            }
        }
        r = _mm256_load_pd(rs);
        quadrant = _mm256_load_si256(reinterpret_cast<const __m256i*>(qs));
    }

    // Quarter turn q (mod 4): sin r, cos r, -sin r, -cos r. b is r or 1 with
    // the sign of the quadrant: the same value as the one-value form's
    // r * kSinCosRows[q].scale + kSinCosRows[q].offset, for every r.
    const __m256i q = _mm256_add_epi64(quadrant, _mm256_set1_epi64x(quarterTurns));
    const Double4 useCos = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const Double4 negate = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(2)), 62));
    const Double4 b = Xor(Select(useCos, 1.0, r), negate);
    const auto coefficient = [useCos](int k) {
        return Select(useCos, kSinCosRows[1].c[k], kSinCosRows[0].c[k]);
    };
    return _mm256_cvtpd_ps(SinCosPolynomial(b, r, coefficient(0), coefficient(1), coefficient(2), coefficient(3)).v);
}

// The same for one value, with no branch on the quadrant (the quadrant of an
// easing argument is as good as random): its row gives b = r * scale +
// offset and the coefficients. Only a huge, infinite or NaN argument
// branches off, to the exact reduction.
inline float SinCos1(float x, int64_t quarterTurns) {
    const double xd = x;
    double r;
    int64_t quadrant;
    if (std::bit_cast<uint32_t>(x) << 1 < std::bit_cast<uint32_t>(kSmallArgument) << 1) [[likely]] {  // |x| < 2^20
        const double shifted = xd * kTwoOverPi + kRoundMagic;
        quadrant = RoundedInteger(shifted);
        r = ReduceSmall(xd, shifted - kRoundMagic);
    } else {  // also infinity and NaN, whose bits lie above
        const Reduced reduced = ReduceLargeOrSpecial(x);
        r = reduced.r;
        quadrant = reduced.quadrant;
    }
    const SinCosRow& row = kSinCosRows[static_cast<uint64_t>(quadrant + quarterTurns) & 3u];
    const double b = r * row.scale + row.offset;
    return static_cast<float>(SinCosPolynomial(b, r, row.c[0], row.c[1], row.c[2], row.c[3]));
}

// 2^z for four double lanes, z already widened (NaN passes through):
// z clamped to [-200, 200], n = nearest integer, f = z - n (exact), then
// 2^n 2^f with 2^n made from its exponent field, (n + 1023) << 52.
inline __m256d Exp2Double4(__m256d z) {
    const Double4 clamped = Clamp(z, kExp2Low, kExp2High);
    const Double4 shifted = clamped + kRoundMagic;
    const __m256i exponent =
        _mm256_slli_epi64(_mm256_add_epi64(RoundedInteger(shifted), _mm256_set1_epi64x(1023)), 52);
    const Double4 scaled = Exp2Scaled(clamped - (shifted - kRoundMagic), Double4(_mm256_castsi256_pd(exponent)));
    return Select(IsNaN(z), z, scaled).v;
}

// The same for one value. From |z| = 200 on, and for NaN, the result is what
// the lanes give there: 2^-200 below (+0 as a float), 2^200 above (+inf as a
// float), NaN for NaN.
[[gnu::noinline]] inline double Exp2Outside(double z) {
    if (z != z) return z;
    return z > 0.0 ? 0x1p200 : 0x1p-200;
}
inline double Exp2Double1(double z) {
    if (!(std::fabs(z) < kExp2High)) [[unlikely]] return Exp2Outside(z);
    const double shifted = z + kRoundMagic;
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(RoundedInteger(shifted) + 1023) << 52);
    return Exp2Scaled(z - (shifted - kRoundMagic), scale);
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

// Sine and cosine stay out of line: their rare exact-reduction path would
// otherwise give every caller (the 30-case lane dispatcher) a large frame.
[[gnu::noinline]] inline __m256 Sin8(__m256 x) { return Detail::Lanes8<Sin4>(x); }
[[gnu::noinline]] inline __m256 Cos8(__m256 x) { return Detail::Lanes8<Cos4>(x); }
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

// Lane masks and bit sets of eight 32-bit lanes: all ones in lane k where
// bit k of bits is set, and bit k set where lane k of a mask is all ones.
inline __m256i LaneMask(uint32_t bits) {
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int32_t>(bits)), laneBits), laneBits);
}
inline uint32_t LaneBits(__m256i mask) { return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(mask))); }

// Loops over arrays of eight lanes' registers are unrolled, so that the
// arrays stay in registers (GCC's -O2 would keep such loops, and their
// arrays in memory). Used by the headers that build on these lanes.
#define KOVREL_UNROLL_LANES _Pragma("GCC unroll 8")

// An 8 x 8 transpose of 32-bit elements: element j of rows[k] becomes
// element k of columns[j] (eight loaded records to one field per register).
inline void Transpose8x8(const __m256i* rows, __m256i* columns) {
    __m256i t[8], u[8];
    KOVREL_UNROLL_LANES for (int32_t k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_epi32(rows[k], rows[k + 1]);
        t[k + 1] = _mm256_unpackhi_epi32(rows[k], rows[k + 1]);
    }
    KOVREL_UNROLL_LANES for (int32_t k = 0; k < 8; k += 4) {
        u[k] = _mm256_unpacklo_epi64(t[k], t[k + 2]);
        u[k + 1] = _mm256_unpackhi_epi64(t[k], t[k + 2]);
        u[k + 2] = _mm256_unpacklo_epi64(t[k + 1], t[k + 3]);
        u[k + 3] = _mm256_unpackhi_epi64(t[k + 1], t[k + 3]);
    }
    KOVREL_UNROLL_LANES for (int32_t j = 0; j < 4; ++j) {
        columns[j] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x20);
        columns[j + 4] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x31);
    }
}

// Lane K of eight 32-bit lanes, taken from the register. Code that stores a
// vector and reads its lanes back as scalars waits for the store to reach
// the cache: the lanes are handed out by shuffles instead.
template <int K>
inline int32_t Lane(__m256i v) {
    static_assert(K >= 0 && K < 8);
    const __m128i half = K < 4 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
    return _mm_extract_epi32(half, K & 3);
}
template <int K>
inline float Lane(__m256 v) {
    static_assert(K >= 0 && K < 8);
    const __m128 half = K < 4 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1);
    return _mm_cvtss_f32(_mm_permute_ps(half, K & 3));
}

// f(std::integral_constant<int, K>) for K = 0 .. 7, in that order, inlined.
template <class F, int... K>
[[gnu::always_inline]] inline void ForEachLaneOf(F& f, std::integer_sequence<int, K...>) {
    (f(std::integral_constant<int, K>{}), ...);
}
template <class F>
[[gnu::always_inline]] inline void ForEachLane(F&& f) {
    ForEachLaneOf(f, std::make_integer_sequence<int, 8>{});
}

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

inline Float8 operator/(Float8 a, Float8 b) { return _mm256_div_ps(a.v, b.v); }
inline Mask8 operator>(Float8 a, Float8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
inline Float8 Abs(Float8 x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x.v); }  // clears the sign, as fabs
inline float Abs(float x) { return std::fabs(x); }
inline Mask8 IsNaN(Float8 x) { return {_mm256_cmp_ps(x.v, x.v, _CMP_UNORD_Q)}; }
inline bool IsNaN(float x) { return x != x; }
// Masks combine lane by lane; AndNot(a, b) is a and not b.
inline Mask8 operator|(Mask8 a, Mask8 b) { return {_mm256_or_ps(a.m, b.m)}; }
inline Mask8 operator&(Mask8 a, Mask8 b) { return {_mm256_and_ps(a.m, b.m)}; }
inline Mask8 AndNot(Mask8 a, Mask8 b) { return {_mm256_andnot_ps(b.m, a.m)}; }
inline bool Any(Mask8 a) { return _mm256_movemask_ps(a.m) != 0; }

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
