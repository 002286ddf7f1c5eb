// Fmod64 (Runtime/Internal/Remainder.h) against the C library's fmod, by bits,
// over every class of input: dense sweeps of clock-like arguments, exact
// multiples and their neighbours (where the quotient's rounding is off by
// one), quotients at the fast case's 2^52 edge and far beyond, random bit
// patterns of every exponent, subnormals, signed zeros, infinities and NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Internal/Remainder.h"

namespace {

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// Counts the disagreements over pairs (x, y) and (-x, y), (x, -y), (-x, -y),
// reporting the first few.
class RemainderTest : public ::testing::Test {
protected:
    void Check(double x, double y) {
        for (double sx : {x, -x}) {
            for (double sy : {y, -y}) {
                ++checked;
                const double expected = std::fmod(sx, sy);
                const double actual = Kovrel::Fmod64(sx, sy);
                if (Bits(expected) == Bits(actual)) continue;
                if (++failures <= 5) {
                    ADD_FAILURE() << std::hexfloat << "fmod(" << sx << ", " << sy << "): expected " << expected
                                  << ", got " << actual;
                }
            }
        }
    }
    void TearDown() override { EXPECT_EQ(failures, 0) << "of " << checked << " pairs"; }
    int64_t checked = 0;
    int64_t failures = 0;
};

TEST_F(RemainderTest, ClockArguments) {
    // Times up to days of play, cycles made of float durations and delays
    // (the clock's Duration + Delay), and the progress wrap fmod(p, 1).
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<float> duration(0.001f, 30.0f);
    std::uniform_real_distribution<double> time(0.0, 3.0e5);
    for (int i = 0; i < 400000; ++i) {
        const double cycle = static_cast<double>(duration(rng) + duration(rng));
        Check(time(rng), cycle);
        Check(time(rng) * 1e-3, 1.0);
    }
    for (int k = 0; k <= 100000; ++k) Check(static_cast<double>(k) / 60.0, static_cast<double>(0.1f + 0.2f));
}

TEST_F(RemainderTest, MultiplesAndTheirNeighbours) {
    // x = k y exactly (remainder +-0), and one or two ulps either side, where
    // the rounded quotient lands on the next integer.
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    for (int i = 0; i < 100000; ++i) {
        const double y = std::ldexp(unit(rng), static_cast<int>(rng() % 200) - 100);
        const double k = std::floor(std::ldexp(unit(rng), static_cast<int>(rng() % 53)));
        const double x = k * y;
        double below = x, above = x;
        for (int d = 0; d < 3; ++d) {
            Check(below, y);
            Check(above, y);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, INFINITY);
        }
    }
}

TEST_F(RemainderTest, QuotientsAtAndBeyondTheFastCase) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    for (int i = 0; i < 20000; ++i) {
        const double y = unit(rng);
        for (int e : {50, 51, 52, 53, 54, 60, 200, 1000}) {
            const double x = std::ldexp(unit(rng), e);
            Check(x, y);
            Check(std::nextafter(std::ldexp(1.0, e), 0.0), y);
        }
    }
}

TEST_F(RemainderTest, RandomBitPatterns) {
    // Every exponent, subnormals and special values included.
    std::mt19937_64 rng(14);
    for (int i = 0; i < 500000; ++i) Check(std::bit_cast<double>(rng()), std::bit_cast<double>(rng()));
    // Exponents close to each other: the quotients the fast case takes.
    for (int i = 0; i < 500000; ++i) {
        const uint64_t a = rng();
        const uint64_t exponent = a & 0x7FF0000000000000ull;
        const uint64_t shift = std::min<uint64_t>((rng() % 60) << 52, exponent);
        const uint64_t b = (a & 0x800FFFFFFFFFFFFFull) | (exponent - shift);
        Check(std::bit_cast<double>(a), std::bit_cast<double>(b ^ (rng() & 0x000FFFFFFFFFFFFFull)));
    }
}

TEST_F(RemainderTest, SpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double denorm = std::numeric_limits<double>::denorm_min();
    const double values[] = {0.0, denorm, 3 * denorm, 0x1p-1022, 0x1.8p-1022, 0x1p-970, 0x1p-900, 0x1.0000000000001p-900,
                             1e-300, 0.1, 0.5, 1.0, 1.5, 2.0, 3.0, 1e15, 0x1p52, 0x1p53, 1e300, 0x1p990, 0x1.fffffffffffffp989,
                             std::numeric_limits<double>::max(), inf, nan, std::bit_cast<double>(0x7FF0000000000001ull)};
    for (double x : values)
        for (double y : values) Check(x, y);
}

}  // namespace
