// Soak of all 21 update entries: motions in random states (every status byte,
// flags, time kinds, speeds, delays, loop counts and types, eases with and
// without curves, values with NaN payloads and infinities, random options and
// rich texts), run on every worker run after run and compared after each run,
// byte for byte, with a single-worker run of an identical copy: records,
// outputs and the set of released indices. The same binary with the same
// inputs must give the same bytes whatever the workers and ranges, NaN
// payloads included.
//
// Short by default (KOVREL_SOAK_MOTIONS=20000 motions per entry,
// KOVREL_SOAK_RUNS=5 runs: a few seconds). A manual long run:
//
//   KOVREL_SOAK_MOTIONS=1000000 KOVREL_SOAK_RUNS=100 ./soak_test
//
// Further knobs: KOVREL_SOAK_SEED (another random scene; the seed in use is
// printed) and KOVREL_SOAK_DELIVERABLE (e.g. kovrelcore_dbg). String entries
// run motions x 32 / N records (at least 64), since a 4096-byte motion record
// is 8 KiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "refhost/ReferenceHost.h"
#include "tests/support/UpdateJobHarness.h"

namespace {

using Kovrel::FixedString;
using Kovrel::MotionStatus;
using refhost::Host;
using testing_support::Key;
using testing_support::SplitMix64;
using testing_support::TestCurve;
using testing_support::UpdateJobHarness;

// --- configuration -------------------------------------------------------------

int64_t EnvInt(const char* name, int64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    // Base 0 lets the text choose its radix: 0x50A4 is read as hexadecimal and a leading 0 means
    // octal, so 010 gives 8.
    const long long value = std::strtoll(text, &end, 0);
    // The whole text must be a number above zero. "20000x", "0" and "-5" all give the fallback, so
    // a seed of 0 cannot be asked for through the environment. A number too large for 64 bits is
    // clamped by strtoll to the largest value and accepted.
    return (end != nullptr && *end == '\0' && value > 0) ? value : fallback;
}

// Settings shared by every test of the process, taken from the environment with a default for
// each.
struct SoakConfig {
    int64_t motions;
    int64_t runs;
    uint64_t seed;
    std::string deliverable;
};

const SoakConfig& Config() {
    // A function-local static runs the lambda once, on the first call. The environment is
    // therefore read once, the line below is printed once, and later tests get the same settings
    // even if the environment changes.
    static const SoakConfig config = [] {
        SoakConfig c;
        c.motions = EnvInt("KOVREL_SOAK_MOTIONS", 20000);
        c.runs = EnvInt("KOVREL_SOAK_RUNS", 5);
        c.seed = static_cast<uint64_t>(EnvInt("KOVREL_SOAK_SEED", 0x50A4));
        const char* deliverable = std::getenv("KOVREL_SOAK_DELIVERABLE");
        c.deliverable = deliverable != nullptr && *deliverable != '\0' ? deliverable : "kovrelcore";
        std::printf("soak: %lld motions per entry, %lld runs, seed %llu, %s\n", static_cast<long long>(c.motions),
                    static_cast<long long>(c.runs), static_cast<unsigned long long>(c.seed), c.deliverable.c_str());
        return c;
    }();
    return config;
}

// --- the 21 entries ------------------------------------------------------------------

template <class TValue, class TOptions, class TAdapter>
struct Kind {
    using Value = TValue;
    using Options = TOptions;
    using Harness = UpdateJobHarness<TValue, TOptions, TAdapter>;
    using Record = typename Harness::Record;
};

// Name serves three times: as the struct, as the prefix of the adapter type and, stringised, as
// the start of the adapter's name. Float gives Kovrel::Adapters::FloatMotionAdapter and the text
// "FloatMotionAdapter". The options argument is written without its namespace because the macro
// adds Kovrel:: itself, while the value type is passed exactly as it is to be used.
#define KOVREL_SOAK_KIND(Name, TValue, TOptions)                                              \
    struct Name : Kind<TValue, Kovrel::TOptions, Kovrel::Adapters::Name##MotionAdapter> {      \
        static constexpr const char* kAdapter = #Name "MotionAdapter";                      \
    };
KOVREL_SOAK_KIND(Float, float, NoOptions)
KOVREL_SOAK_KIND(Double, double, NoOptions)
KOVREL_SOAK_KIND(Int, int32_t, IntegerOptions)
KOVREL_SOAK_KIND(Long, int64_t, IntegerOptions)
KOVREL_SOAK_KIND(Vector2, Kovrel::Vector2, NoOptions)
KOVREL_SOAK_KIND(Vector3, Kovrel::Vector3, NoOptions)
KOVREL_SOAK_KIND(Vector4, Kovrel::Vector4, NoOptions)
KOVREL_SOAK_KIND(Quaternion, Kovrel::Quaternion, NoOptions)
KOVREL_SOAK_KIND(Color, Kovrel::Color, NoOptions)
KOVREL_SOAK_KIND(Rect, Kovrel::Rect, NoOptions)
KOVREL_SOAK_KIND(FloatPunch, float, PunchOptions)
KOVREL_SOAK_KIND(Vector2Punch, Kovrel::Vector2, PunchOptions)
KOVREL_SOAK_KIND(Vector3Punch, Kovrel::Vector3, PunchOptions)
KOVREL_SOAK_KIND(FloatShake, float, ShakeOptions)
KOVREL_SOAK_KIND(Vector2Shake, Kovrel::Vector2, ShakeOptions)
KOVREL_SOAK_KIND(Vector3Shake, Kovrel::Vector3, ShakeOptions)
KOVREL_SOAK_KIND(FixedString32Bytes, Kovrel::FixedString32Bytes, StringOptions)
KOVREL_SOAK_KIND(FixedString64Bytes, Kovrel::FixedString64Bytes, StringOptions)
KOVREL_SOAK_KIND(FixedString128Bytes, Kovrel::FixedString128Bytes, StringOptions)
KOVREL_SOAK_KIND(FixedString512Bytes, Kovrel::FixedString512Bytes, StringOptions)
KOVREL_SOAK_KIND(FixedString4096Bytes, Kovrel::FixedString4096Bytes, StringOptions)
#undef KOVREL_SOAK_KIND

template <class T>
struct IsFixedString : std::false_type {};
// Matches a FixedString of any size, so the five string entries share one branch wherever the code
// asks whether a value is text.
template <int N>
struct IsFixedString<FixedString<N>> : std::true_type {};

// --- random inputs ----------------------------------------------------------------------

float FloatFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
double DoubleFromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

// Mostly ordinary values; sometimes NaN with a random payload and sign,
// infinities, signed zeros, subnormals, huge values.
float RandomFloat(SplitMix64& rng, float range = 100.0f) {
    // About 88 of 100 draws are ordinary values within the range; the rest split evenly over the
    // five special classes below.
    if (!rng.Chance(0.12f)) return rng.Range(-range, range);
    const uint32_t sign = static_cast<uint32_t>(rng.Next() & 1u) << 31;
    switch (rng.Int(0, 4)) {
        // The remainder lies in 0..0x7FFFFE, so adding 1 gives a mantissa of 1..0x7FFFFF. A zero
        // mantissa under this exponent would be infinity instead of NaN. The top mantissa bit is
        // random as well, so both quiet and signalling NaNs appear.
        case 0: return FloatFromBits(sign | 0x7F800000u | (static_cast<uint32_t>(rng.Next() % 0x7FFFFFu) + 1u));
        case 1: return FloatFromBits(sign | 0x7F800000u);
        case 2: return FloatFromBits(sign);
        // A zero exponent with a random mantissa is a subnormal, or a signed zero in the rare case
        // that the mantissa is 0 too.
        case 3: return FloatFromBits(sign | (static_cast<uint32_t>(rng.Next()) & 0x007FFFFFu));
        // The largest sum is 0x70000000 + 0x0F7FFFFF = 0x7F7FFFFF, the largest finite float, so
        // this class starts at 2^97 and never reaches infinity.
        default: return FloatFromBits(sign | (0x70000000u + static_cast<uint32_t>(rng.Next() % 0x0F800000u)));
    }
}

double RandomDouble(SplitMix64& rng, double range = 100.0) {
    // The first term comes from a float draw. The tiny second term fills in low bits that a float
    // cannot hold, so the doubles are not merely widened floats.
    if (!rng.Chance(0.12f)) return static_cast<double>(rng.Range(-1.0f, 1.0f)) * range + static_cast<double>(rng.Unit()) * 1e-7;
    const uint64_t sign = (rng.Next() & 1u) << 63;
    switch (rng.Int(0, 4)) {
        // The same scheme as for floats with a 52-bit mantissa: adding 1 keeps it nonzero and the
        // value a NaN.
        case 0: return DoubleFromBits(sign | 0x7FF0000000000000ull | ((rng.Next() % 0xFFFFFFFFFFFFFull) + 1u));
        case 1: return DoubleFromBits(sign | 0x7FF0000000000000ull);
        case 2: return DoubleFromBits(sign);
        case 3: return DoubleFromBits(sign | (rng.Next() & 0x000FFFFFFFFFFFFFull));
        // The upper bound of the bits is 0x7EEFFFFFFFFFFFFF, still below the infinity pattern
        // 0x7FF0000000000000, so these are huge but finite.
        default: return DoubleFromBits(sign | (0x7E00000000000000ull + rng.Next() % 0x00F0000000000000ull));
    }
}

int32_t RandomInt32(SplitMix64& rng) {
    switch (rng.Int(0, 5)) {
        case 0: return static_cast<int32_t>(rng.Next());
        case 1: return rng.Chance(0.5f) ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
        // The bounds lie just beyond 2^24 = 16777216, from where a float can no longer hold every
        // integer. Conversions that go through float lose units there.
        case 2: return rng.Int(-16777300, 16777300);
        default: return rng.Int(-1000, 1000);
    }
}

int64_t RandomInt64(SplitMix64& rng) {
    switch (rng.Int(0, 5)) {
        case 0: return static_cast<int64_t>(rng.Next());
        case 1: return rng.Chance(0.5f) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        // The shift leaves 54 bits, 0..2^54-1, and the subtraction centres them: -2^53..2^53-1, up
        // to the edge of the integers that a double holds exactly.
        case 2: return static_cast<int64_t>(rng.Next() >> 10) - (int64_t{1} << 53);
        default: return rng.Int(-100000, 100000);
    }
}

uint8_t RandomByte(SplitMix64& rng) { return static_cast<uint8_t>(rng.Next()); }

void FillRandomBytes(SplitMix64& rng, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    // One draw serves eight bytes and the last copy is cut to what is left: 13 bytes take two
    // draws, copied as 8 and 5. The buffer is therefore never overrun, and its size fixes how far
    // the random stream advances.
    for (size_t i = 0; i < size; i += 8) {
        const uint64_t word = rng.Next();
        std::memcpy(p + i, &word, std::min<size_t>(8, size - i));
    }
}

// Words, tags (opening, closing, unclosed, stray brackets), characters of
// two, three and four bytes, and malformed bytes.
std::string RandomText(SplitMix64& rng, size_t limit) {
    static const char* const kTokens[] = {
        "Hello", " ", "world", "a", "<b>", "</b>", "<i>", "</i>", "<color=#ff0080>", "</color>", "<br>", "<size=120%>",
        "<", ">", "/", "</", "<>", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xE2\x82", "0123"};
    constexpr int kCount = static_cast<int>(sizeof(kTokens) / sizeof(kTokens[0]));
    const size_t target = static_cast<size_t>(rng.Int(0, static_cast<int32_t>(limit)));
    std::string s;
    while (s.size() < target) {
        const char* token = kTokens[rng.Int(0, kCount - 1)];
        // Tokens are added whole or not at all. With a limit of 24 and 20 bytes so far, the
        // 15-byte colour tag would reach 35, so the text ends at 20. The result can be shorter
        // than the target but never longer than the limit, which the copy into a fixed string
        // relies on.
        if (s.size() + std::strlen(token) > limit) break;
        s += token;
    }
    return s;
}

template <int N>
FixedString<N> RandomFixedString(SplitMix64& rng) {
    constexpr size_t kCapacity = static_cast<size_t>(FixedString<N>::kCapacity);
    const float roll = rng.Unit();
    // One roll picks the length class: 55% of the texts have at most 24 bytes, 33% at most 100 and
    // 12% up to the capacity. For 4096 the shares are 55%, 42% and 3%, so full-length texts are
    // rarer there. The minimum keeps short types within their own capacity.
    const size_t limit = roll < 0.55f ? std::min<size_t>(kCapacity, 24)
                         : roll < (N == 4096 ? 0.97f : 0.88f) ? std::min<size_t>(kCapacity, 100)
                                                              : kCapacity;
    const std::string text = RandomText(rng, limit);
    FixedString<N> s;
    // Zeroing first gives the text its terminator and defines the bytes behind it. The optional
    // garbage starts one byte after the text's end, so that terminator survives.
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    s.utf8LengthInBytes = static_cast<uint16_t>(text.size());
    std::memcpy(s.bytes, text.data(), text.size());
    // Bytes after the terminator are not part of the text; sometimes garbage.
    if (rng.Chance(0.2f)) FillRandomBytes(rng, s.bytes + text.size() + 1, sizeof(s.bytes) - text.size() - 1);
    // A length field beyond the capacity is not a valid string, but must stay safe and deterministic.
    if (rng.Chance(0.01f)) s.utf8LengthInBytes = static_cast<uint16_t>(kCapacity + 1 + rng.Int(0, 60000));
    return s;
}

template <class T>
T RandomValue(SplitMix64& rng) {
    if constexpr (std::is_same_v<T, float>) {
        return RandomFloat(rng);
    } else if constexpr (std::is_same_v<T, double>) {
        return RandomDouble(rng);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return RandomInt32(rng);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return RandomInt64(rng);
    } else if constexpr (IsFixedString<T>::value) {
        return RandomFixedString<T::kSize>(rng);
    } else {
        // What remains are types treated as plain runs of floats. The check stops the build if a
        // new value type does not divide evenly into them.
        static_assert(sizeof(T) % sizeof(float) == 0);
        T value;
        float components[sizeof(T) / sizeof(float)];
        // Each component is drawn separately, so one vector can mix a NaN, an infinity and
        // ordinary numbers.
        for (float& c : components) c = RandomFloat(rng, 10.0f);
        // Copying bytes keeps the NaN payloads as drawn and needs no knowledge of the field names.
        std::memcpy(static_cast<void*>(&value), components, sizeof(T));
        return value;
    }
}

template <class TOptions>
TOptions RandomOptions(SplitMix64& rng) {
    TOptions o;
    FillRandomBytes(rng, &o, sizeof(o));  // padding and unread bytes too
    if constexpr (std::is_same_v<TOptions, Kovrel::IntegerOptions>) {
        // Mostly a mode from 0 to 4, otherwise any byte, so values outside that range are run too.
        o.RoundingMode = rng.Chance(0.85f) ? static_cast<uint8_t>(rng.Int(0, 4)) : RandomByte(rng);
    } else if constexpr (std::is_same_v<TOptions, Kovrel::PunchOptions> ||
                         std::is_same_v<TOptions, Kovrel::ShakeOptions>) {
        o.Frequency = rng.Chance(0.9f) ? rng.Int(-3, 30) : RandomInt32(rng);
        o.DampingRatio = rng.Chance(0.9f) ? rng.Range(-0.5f, 2.0f) : RandomFloat(rng);
        if constexpr (std::is_same_v<TOptions, Kovrel::ShakeOptions>) {
            // A seed of 0 would hardly ever come up among 2^32 values, so it gets a share of its
            // own.
            o.RandomSeed = rng.Chance(0.05f) ? 0u : static_cast<uint32_t>(rng.Next());
        }
    } else if constexpr (std::is_same_v<TOptions, Kovrel::StringOptions>) {
        o.ScrambleMode = rng.Chance(0.9f) ? static_cast<uint8_t>(rng.Int(0, 6)) : RandomByte(rng);
        // Bit 0 selects rich text; the other bits are ignored.
        o.RichTextEnabled = rng.Chance(0.8f) ? static_cast<uint8_t>(rng.Int(0, 3)) : RandomByte(rng);
        o.CustomScrambleChars = RandomFixedString<64>(rng);
        o.RandomSeed = rng.Chance(0.05f) ? 0u : static_cast<uint32_t>(rng.Next());
    }
    return o;
}

// Valid curves of 2 to 6 keys, sorted by time, with tangents (some not
// finite), weights, weighted modes and wrap modes of every kind.
std::vector<TestCurve> MakeCurves(SplitMix64& rng) {
    // The last index used for this table is 6, written as a literal where the curves are built, so
    // a new entry also needs that bound raised.
    static const int32_t kWrapModes[] = {0, 1, 2, 4, 8, 3, -7};
    std::vector<TestCurve> curves;
    curves.reserve(16);
    for (int c = 0; c < 16; ++c) {
        const int keys = rng.Int(2, 6);
        std::vector<float> times;
        for (int k = 0; k < keys; ++k) times.push_back(rng.Range(-0.5f, 1.5f));
        std::sort(times.begin(), times.end());
        // There are at least two keys, so index 1 exists, and lowering the second time to the
        // first keeps the order: -0.2, 0.4, 1.1 becomes -0.2, -0.2, 1.1.
        if (rng.Chance(0.2f)) times[1] = times[0];  // two keys at one time
        std::vector<Kovrel::Keyframe> frames;
        for (int k = 0; k < keys; ++k) {
            const auto tangent = [&rng] {
                return rng.Chance(0.05f) ? std::numeric_limits<float>::infinity() : rng.Range(-5.0f, 5.0f);
            };
            // The tangents are drawn in separate statements, which fixes their order. Two draws
            // among the arguments of one call could be made in either order, as the compiler
            // likes.
            const float inTangent = tangent();
            const float outTangent = tangent();
            Kovrel::Keyframe key = Key(times[k], rng.Range(-2.0f, 2.0f), inTangent, outTangent);
            key.weightedMode = rng.Int(-1, 3);
            key.inWeight = rng.Range(0.0f, 1.2f);
            key.outWeight = rng.Range(0.0f, 1.2f);
            frames.push_back(key);
        }
        curves.emplace_back(std::move(frames), kWrapModes[rng.Int(0, 6)], kWrapModes[rng.Int(0, 6)]);
    }
    return curves;
}

template <class T>
T Pick(SplitMix64& rng, std::initializer_list<T> values) {
    // The list must not be empty: the upper bound would be -1. Listing a value twice doubles its
    // chance. Every element is evaluated before the choice, so a random element uses up its draws
    // even when another one is picked.
    return *(values.begin() + rng.Int(0, static_cast<int32_t>(values.size()) - 1));
}

Kovrel::MotionData<> RandomCore(SplitMix64& rng, const std::vector<TestCurve>& curves) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    Kovrel::MotionData<> c;
    // Every byte random first: the unused bytes, the previous-value fields and
    // the curve of a motion that does not use one are never read.
    FillRandomBytes(rng, &c, sizeof(c));

    // One roll of 0..99 is compared with rising limits, so each share is the gap between two of
    // them: 55% get 1 to 3, 15% get 4, 8% get 5, 6% each get 0 and 6, and 10% get 7 or more. A
    // roll of 72 passes the first two limits and gives 5.
    const int32_t status = rng.Int(0, 99);
    c.Status = status < 55   ? static_cast<uint8_t>(rng.Int(1, 3))
               : status < 70 ? uint8_t{4}
               : status < 78 ? uint8_t{5}
               : status < 84 ? uint8_t{0}
               : status < 90 ? uint8_t{6}
                             : static_cast<uint8_t>(rng.Int(7, 255));
    c.KeepAfterCompletion = rng.Chance(0.25f) ? (rng.Chance(0.5f) ? uint8_t{1} : static_cast<uint8_t>(rng.Int(2, 255)))
                                              : uint8_t{0};
    // The first case gives odd bytes, 1 to 255, and the second even ones, mostly 0 but sometimes 2
    // to 254. Bit 0 is thus set in about a tenth of the motions, whatever the other bits hold.
    c.SkipUpdate = rng.Chance(0.1f) ? static_cast<uint8_t>(rng.Int(0, 127) * 2 + 1)
                                    : static_cast<uint8_t>(rng.Chance(0.1f) ? rng.Int(1, 127) * 2 : 0);
    // The special times include NaNs of both signs and values past the ranges of narrower
    // integers: 70000.5 exceeds 16 bits, and 2147483648.0 is one more than the largest int32.
    c.Time = rng.Chance(0.85f) ? static_cast<double>(rng.Range(-1.0f, 5.0f))
                               : Pick<double>(rng, {std::nan(""), -std::nan(""), 1e300, -1e9, 70000.5, 2147483648.0,
                                                    RandomDouble(rng, 1e6)});
    c.Speed = rng.Chance(0.85f) ? rng.Range(-2.0f, 3.0f) : Pick<float>(rng, {0.0f, -0.0f, kNaN, kInf, -kInf, 1e20f});
    c.Duration = rng.Chance(0.8f) ? rng.Range(0.01f, 3.0f) : Pick<float>(rng, {0.0f, -0.0f, -1.0f, kNaN, 1e-30f, kInf});
    // 75% get an ease from 0 to 30, 13% get 31 and 12% a number that is mostly outside both. A
    // built curve is stored for 31 alone; with the others the curve field keeps its random bytes,
    // so code that read it there would follow garbage.
    const int32_t ease = rng.Int(0, 99);
    if (ease < 75) {
        c.Ease = rng.Int(0, 30);
    } else if (ease < 88) {
        c.Ease = 31;
        c.AnimationCurve = curves[static_cast<size_t>(rng.Int(0, static_cast<int32_t>(curves.size()) - 1))].Curve();
    } else {
        c.Ease = Pick<int32_t>(rng, {-1, 32, 33, 255, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max(), static_cast<int32_t>(rng.Next())});
    }
    c.TimeKind = rng.Chance(0.85f) ? static_cast<uint8_t>(rng.Int(0, 2)) : RandomByte(rng);
    // The second chance applies to the 40% left by the first: 60% have no delay, 32% an ordinary
    // one, negative ones included, and 8% a special value.
    c.Delay = rng.Chance(0.6f)   ? 0.0f
              : rng.Chance(0.8f) ? rng.Range(-1.0f, 2.0f)
                                 : Pick<float>(rng, {kNaN, kInf, -0.0f, -kInf});
    const int32_t loops = rng.Int(0, 99);
    c.Loops = loops < 60 ? rng.Int(0, 5) : loops < 80 ? rng.Int(-5, -1) : RandomInt32(rng);
    c.DelayType = rng.Chance(0.85f) ? static_cast<uint8_t>(rng.Int(0, 1)) : RandomByte(rng);
    c.LoopType = rng.Chance(0.85f) ? static_cast<uint8_t>(rng.Int(0, 3)) : RandomByte(rng);
    return c;
}

// The random bytes go in first and the fields over them. The draw order core, start, end, options
// is part of the scene: changing it gives different records for the same seed.
template <class K>
typename K::Record RandomRecord(SplitMix64& rng, const std::vector<TestCurve>& curves) {
    typename K::Record r;
    FillRandomBytes(rng, &r, sizeof(r));  // the tail padding too
    r.Core = RandomCore(rng, curves);
    r.StartValue = RandomValue<typename K::Value>(rng);
    r.EndValue = RandomValue<typename K::Value>(rng);
    r.Options = RandomOptions<typename K::Options>(rng);
    return r;
}

// --- keeping the run free of aborts ---------------------------------------------------

// The fold of the host hash of seed and time, as the generator of a shake
// or string evaluation sees it.
uint32_t SeedFold(uint32_t seed, double time) {
    // The hash is carried from one call to the next, the seed's 4 bytes first and then the time's
    // 8. Size and order must match what the evaluation hashes, or the zero folds found here would
    // be the wrong ones.
    Kovrel::Hash128 hash{0, 0};
    Host::DefaultHash(&seed, 0, 1, 4, &hash);
    Host::DefaultHash(&time, 0, 1, 8, &hash);
    const uint64_t x = hash.u64_0 ^ hash.u64_1;
    // The fold is 0 exactly when the upper and lower 32 bits are equal: 0x0000000500000005 gives 5
    // ^ 5 = 0.
    return static_cast<uint32_t>(x) ^ static_cast<uint32_t>(x >> 32);
}

// A seed whose fold at the next evaluation time is 0 would abort the run (as
// it must); such a seed is moved on in both copies. The time is the job's:
// Time + dt[TimeKind] x Speed in doubles, dt 0 for unknown kinds.
template <class Record>
int AvoidZeroFolds(std::vector<Record>& a, std::vector<Record>& b, const double deltaTime[3]) {
    // Both arrays must have the same length and hold the same motions, and this has to run before
    // the update, while Time is still the old value.
    int moved = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const Kovrel::MotionData<>& core = a[i].Core;
        const double dt = core.TimeKind <= 2 ? deltaTime[core.TimeKind] : 0.0;
        const double step = dt * static_cast<double>(core.Speed);
        // With Time 1, Speed 2 and a delta of 0.5 for its kind, the seed is tested at time 2.
        // Computing in another order or in floats could round differently and test a time that the
        // job never uses.
        const double time = core.Time + step;
        while (SeedFold(a[i].Options.RandomSeed, time) == 0) {
            ++a[i].Options.RandomSeed;
            ++moved;
        }
        // Copied whether or not the seed moved, so the two records stay identical.
        b[i].Options.RandomSeed = a[i].Options.RandomSeed;
    }
    return moved;
}

// --- comparison ---------------------------------------------------------------------------

const char* CoreFieldAt(size_t offset) {
    struct Field {
        size_t begin;
        const char* name;
    };
    // The offsets must follow the layout of the motion core and stay in ascending order, since the
    // search below keeps the last entry that starts at or before the offset. Offset 30 passes 28
    // but not 32 and gives "Ease".
    static const Field kFields[] = {{0, "Status"}, {1, "PreviousStatus"}, {2, "KeepAfterCompletion"},
                                    {3, "SkipUpdate"}, {4, "CompletedLoops"}, {6, "PreviousCompletedLoops"},
                                    {8, "Time"}, {16, "Speed"}, {20, "unused"}, {24, "Duration"}, {28, "Ease"},
                                    {32, "AnimationCurve"}, {72, "TimeKind"}, {73, "unused"}, {76, "Delay"},
                                    {80, "Loops"}, {84, "DelayType"}, {85, "LoopType"}, {86, "tail"}};
    const char* name = "?";
    for (const Field& f : kFields)
        if (offset >= f.begin) name = f.name;
    return name;
}

std::string HexBytes(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i != 0 && i % 4 == 0) s += ' ';
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// The first difference between two arrays of T, described; empty if none.
template <class T>
std::string FirstDifference(const std::vector<T>& one, const std::vector<T>& many, const char* what, bool isRecord) {
    const size_t stride = sizeof(T);
    const auto* a = reinterpret_cast<const uint8_t*>(one.data());
    const auto* b = reinterpret_cast<const uint8_t*>(many.data());
    // The comparison is on bytes, not values: identical NaNs count as equal, while 0.0 and -0.0
    // differ. Both arrays must have the same length, as the size of the first one is used for
    // both.
    if (std::memcmp(a, b, one.size() * stride) == 0) return {};
    for (size_t i = 0; i < one.size(); ++i) {
        const uint8_t* x = a + i * stride;
        const uint8_t* y = b + i * stride;
        // Past this line the two elements are known to differ, so the search for the first
        // differing byte needs no bound of its own.
        if (std::memcmp(x, y, stride) == 0) continue;
        size_t offset = 0;
        while (x[offset] == y[offset]) ++offset;
        std::ostringstream out;
        out << what << " " << i << " differs at byte " << offset;
        if (isRecord && offset < 88) out << " (Core." << CoreFieldAt(offset) << ")";
        // Rounds down to a 4-byte boundary: byte 22 belongs to the word at 20. A word cut off by
        // the end of the element is not tested for NaN.
        const size_t word = offset & ~size_t{3};
        if (word + 4 <= stride) {
            float fx;
            float fy;
            std::memcpy(&fx, x + word, 4);
            std::memcpy(&fy, y + word, 4);
            if (std::isnan(fx) && std::isnan(fy)) out << "; both words are NaN with different payloads: a real finding";
        }
        // The dump shows up to 24 bytes, starting 8 before the differing word and cut at both ends
        // of the element. For word 20 it covers bytes 12 to 35.
        const size_t from = word >= 8 ? word - 8 : 0;
        const size_t count = std::min<size_t>(24, stride - from);
        out << "\n  one worker:   +" << from << ": " << HexBytes(x + from, count)
            << "\n  all workers:  +" << from << ": " << HexBytes(y + from, count);
        return out.str();
    }
    return {};
}

// --- the soak ----------------------------------------------------------------------------------

template <class K>
class Soak : public ::testing::Test {};

using Kinds = ::testing::Types<Float, Double, Int, Long, Vector2, Vector3, Vector4, Quaternion, Color, Rect, FloatPunch,
                               Vector2Punch, Vector3Punch, FloatShake, Vector2Shake, Vector3Shake, FixedString32Bytes,
                               FixedString64Bytes, FixedString128Bytes, FixedString512Bytes, FixedString4096Bytes>;
// Names each typed test after its adapter, so a failure or a test filter shows the entry instead
// of a bare index.
struct KindNames {
    template <class K>
    static std::string GetName(int) {
        return K::kAdapter;
    }
};
TYPED_TEST_SUITE(Soak, Kinds, KindNames);

TYPED_TEST(Soak, AllWorkersMatchOneWorkerRunForRun) {
    using K = TypeParam;
    using Record = typename K::Record;
    constexpr bool kString = IsFixedString<typename K::Value>::value;
    // String and shake options carry a random seed. The flag is a compile-time constant because
    // the seed adjustment accesses that field and would not compile for options without it.
    constexpr bool kSeeded = kString || std::is_same_v<typename K::Options, Kovrel::ShakeOptions>;
    const SoakConfig& config = Config();
    Host& host = Host::Instance();

    size_t count = static_cast<size_t>(config.motions);
    // The default 20000 motions become 20000 x 32 / 4096 = 156 records for the largest string. The
    // lower bound of 64 keeps a very small setting from leaving next to nothing to run.
    if constexpr (kString) count = std::max<size_t>(64, count * 32 / sizeof(typename K::Value));

    // The kind's own stream (seed and FNV-1a of the adapter name): each entry
    // gets the same scene whichever entries run.
    uint64_t stream = 0xcbf29ce484222325ull;
    for (const char* p = K::kAdapter; *p != '\0'; ++p) stream = (stream ^ static_cast<uint8_t>(*p)) * 0x100000001b3ull;
    // This one generator supplies the curves, the records, the time steps, the range sizes and the
    // restarts, in that order. An added or removed draw anywhere changes everything after it for a
    // given seed.
    SplitMix64 rng(config.seed ^ stream);
    const std::vector<TestCurve> curves = MakeCurves(rng);

    typename K::Harness one(K::kAdapter, config.deliverable);
    typename K::Harness many(K::kAdapter, config.deliverable);
    one.Resize(count);
    many.Resize(count);
    for (Record& r : one.motions) r = RandomRecord<K>(rng, curves);
    // The records are drawn once and copied. Drawing them again for the second harness would
    // continue the stream and give other motions.
    many.motions = one.motions;

    refhost::RunOptions single;
    single.workers = 1;
    const int64_t tempBefore = host.Stats(2).liveBlocks;
    int movedSeeds = 0;
    size_t totalWritten = 0;
    size_t totalReleased = 0;
    for (int64_t run = 0; run < config.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " of " + std::to_string(config.runs));
        const double kNaN = std::nan("");
        // The index is the time kind. Elements of a braced list are evaluated from left to right,
        // so the draws have a fixed order. The first step runs backwards in a tenth of the runs,
        // and the third is sometimes NaN or huge.
        const double deltaTime[3] = {
            rng.Chance(0.9f) ? static_cast<double>(rng.Range(0.0f, 0.4f)) : static_cast<double>(rng.Range(-0.5f, 0.0f)),
            static_cast<double>(rng.Range(0.0f, 1.0f)),
            rng.Chance(0.9f) ? static_cast<double>(rng.Range(0.0f, 0.05f)) : Pick<double>(rng, {kNaN, 1e6, -1e6})};
        for (int k = 0; k < 3; ++k) one.deltaTime[k] = many.deltaTime[k] = deltaTime[k];
        if constexpr (kSeeded) movedSeeds += AvoidZeroFolds(one.motions, many.motions, deltaTime);

        // The pattern goes through 0xC0 to 0xCF and starts again at run 16. Both sides get the
        // same byte, so an output that neither writes still compares equal, while one written on a
        // single side shows up as a difference.
        const uint8_t poison = static_cast<uint8_t>(0xC0 + run % 16);
        one.PoisonOutput(poison);
        many.PoisonOutput(poison);
        one.ClearCompleted();
        many.ClearCompleted();
        refhost::RunOptions all;
        // Zero is listed twice and so has a chance of 2 in 8. The last value puts every motion
        // into one range.
        all.rangeSize = Pick<int32_t>(rng, {0, 0, 1, 3, 17, 64, 256, static_cast<int32_t>(count)});

        try {
            one.Run(single);
            many.Run(all);
        } catch (const refhost::HostAbort& abort) {
            FAIL() << "the soak run aborted: " << abort.what();
        }
        if constexpr (kString) {
            ASSERT_EQ(host.LastRunTempBlocksLeft(), 0) << "temporary memory left by a run";
        }

        // The motions are carried over from run to run, so a difference would spread through all
        // later ones. The assertion ends the test at the first, where the reported run and range
        // size still point to the cause.
        const std::string records = FirstDifference(one.motions, many.motions, "record", true);
        ASSERT_TRUE(records.empty()) << "range size " << all.rangeSize << ": " << records;
        const std::string outputs = FirstDifference(one.output, many.output, "output", false);
        ASSERT_TRUE(outputs.empty()) << "range size " << all.rangeSize << ": " << outputs;
        // The order in which several workers release indices may vary, so ascending order is
        // required of the single-worker run alone.
        ASSERT_EQ(one.Completed(), many.Completed()) << "released indices";
        const std::vector<int32_t> inOrder = one.CompletedInOrder();
        ASSERT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end())) << "one worker, one range order: ascending";

        // Not a vacuous run: a fair share of the motions is evaluated.
        size_t written = 0;
        // An output counts as written when at least one byte differs from the poison, so a value
        // made up entirely of that byte would be missed. This makes the count a lower bound, which
        // is enough for the check below.
        for (const auto& value : one.output) {
            const auto* p = reinterpret_cast<const uint8_t*>(&value);
            written += std::any_of(p, p + sizeof(value), [poison](uint8_t b) { return b != poison; }) ? 1 : 0;
        }
        EXPECT_GT(written, count / 10) << "outputs written";
        totalWritten += written;
        totalReleased += inOrder.size();

        // The host restarts a few motions between runs, the same in both copies.
        for (size_t i = 0; i < count; ++i) {
            // One new record goes to both copies. With 20000 motions about 600 are replaced after
            // each run.
            if (rng.Chance(0.03f)) many.motions[i] = one.motions[i] = RandomRecord<K>(rng, curves);
        }
    }
    // Compared after the last run, so a block left behind by any of the runs shows here, for every
    // kind of value.
    EXPECT_EQ(host.Stats(2).liveBlocks, tempBefore);
    // Releases are summed over the whole test, as a single run may have none.
    EXPECT_GT(totalReleased, 0u);
    std::printf("%s: %zu motions, %zu outputs written, %zu released\n", K::kAdapter, count, totalWritten,
                totalReleased);
    // Rarely printed: if the folds are spread evenly, about one evaluation in 2^32 meets a zero.
    if (movedSeeds != 0) std::printf("%s: %d seed(s) moved off a zero fold\n", K::kAdapter, movedSeeds);
}

}  // namespace
