// Random motion records for all 21 update entries: every status byte,
// flags, time kinds, speeds, delays, loop counts and types, eases with and
// without curves, values with NaN payloads and infinities, random options
// and rich texts. The soak and the recorded scene hashes draw their scenes
// from here, so both reach the same corners of the clock and the adapters.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "refhost/ReferenceHost.h"
#include "testing/EntryKinds.h"
#include "testing/SplitMix64.h"
#include "testing/TestCurve.h"

namespace testing_support {

using Kovrel::FixedString;

// Lets RandomValue tell text records from vector-like ones at compile time. Without it, a fixed
// string whose size is a multiple of four would pass that function's size check and be filled with
// float bits.
template <class T>
struct IsFixedString : std::false_type {};
template <int N>
struct IsFixedString<FixedString<N>> : std::true_type {};

// --- random inputs ----------------------------------------------------------------------

inline float FloatFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
inline double DoubleFromBits(uint64_t bits) { return std::bit_cast<double>(bits); }

// Mostly ordinary values; sometimes NaN with a random payload and sign,
// infinities, signed zeros, subnormals, huge values.
inline float RandomFloat(SplitMix64& rng, float range = 100.0f) {
    // About 88 calls in 100 end here; range has no effect on the special values below, so a caller
    // that passes 10 can still get a huge or non-finite float.
    if (!rng.Chance(0.12f)) return rng.Range(-range, range);
    const uint32_t sign = static_cast<uint32_t>(rng.Next() & 1u) << 31;
    switch (rng.Int(0, 4)) {
        // The remainder is 0 to 0x7FFFFE, so adding 1 gives a mantissa of 1 to 0x7FFFFF. A
        // mantissa of zero would be infinity instead of NaN. Both quiet and signaling NaNs come
        // out.
        case 0: return FloatFromBits(sign | 0x7F800000u | (static_cast<uint32_t>(rng.Next() % 0x7FFFFFu) + 1u));
        case 1: return FloatFromBits(sign | 0x7F800000u);
        case 2: return FloatFromBits(sign);
        case 3: return FloatFromBits(sign | (static_cast<uint32_t>(rng.Next()) & 0x007FFFFFu));
        // The bits run from 0x70000000 (2^97, about 1.6e29) to 0x7F7FFFFF, the largest finite
        // float, so a huge value never turns into infinity.
        default: return FloatFromBits(sign | (0x70000000u + static_cast<uint32_t>(rng.Next() % 0x0F800000u)));
    }
}

inline double RandomDouble(SplitMix64& rng, double range = 100.0) {
    // The float draw carries only about 24 random bits; the small second term fills lower bits, so
    // that the sum is usually not a value a float could hold exactly.
    if (!rng.Chance(0.12f)) return static_cast<double>(rng.Range(-1.0f, 1.0f)) * range + static_cast<double>(rng.Unit()) * 1e-7;
    const uint64_t sign = (rng.Next() & 1u) << 63;
    switch (rng.Int(0, 4)) {
        // As in RandomFloat, adding 1 keeps the 52-bit mantissa from being zero, which would
        // encode infinity.
        case 0: return DoubleFromBits(sign | 0x7FF0000000000000ull | ((rng.Next() % 0xFFFFFFFFFFFFFull) + 1u));
        case 1: return DoubleFromBits(sign | 0x7FF0000000000000ull);
        case 2: return DoubleFromBits(sign);
        case 3: return DoubleFromBits(sign | (rng.Next() & 0x000FFFFFFFFFFFFFull));
        // The exponent field stays between 0x7E0 and 0x7EE, which gives magnitudes from 2^993 to
        // just under 2^1008: huge, yet finite.
        default: return DoubleFromBits(sign | (0x7E00000000000000ull + rng.Next() % 0x00F0000000000000ull));
    }
}

// Half of the calls (3, 4 and 5 of the six outcomes) give small values; the others split evenly
// between random bits, the two limits and a wide range.
inline int32_t RandomInt32(SplitMix64& rng) {
    switch (rng.Int(0, 5)) {
        case 0: return static_cast<int32_t>(rng.Next());
        case 1: return rng.Chance(0.5f) ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
        // The bounds lie just past 2^24 = 16777216, beyond which a float cannot hold every
        // integer, so a conversion through float can round.
        case 2: return rng.Int(-16777300, 16777300);
        default: return rng.Int(-1000, 1000);
    }
}

inline int64_t RandomInt64(SplitMix64& rng) {
    switch (rng.Int(0, 5)) {
        case 0: return static_cast<int64_t>(rng.Next());
        case 1: return rng.Chance(0.5f) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        // The shift leaves 54 bits, 0 to 2^54 - 1; subtracting 2^53 gives -2^53 to 2^53 - 1, the
        // span in which a double holds every integer exactly.
        case 2: return static_cast<int64_t>(rng.Next() >> 10) - (int64_t{1} << 53);
        default: return rng.Int(-100000, 100000);
    }
}

inline uint8_t RandomByte(SplitMix64& rng) { return static_cast<uint8_t>(rng.Next()); }

// Takes one draw per started group of eight bytes: 13 bytes use two draws, the second cut to five
// bytes. A change in a record's size can therefore shift all later draws of the same generator. A
// size of zero draws nothing.
inline void FillRandomBytes(SplitMix64& rng, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < size; i += 8) {
        const uint64_t word = rng.Next();
        std::memcpy(p + i, &word, std::min<size_t>(8, size - i));
    }
}

// Words, tags (opening, closing, unclosed, stray brackets), characters of
// two, three and four bytes, and malformed bytes.
inline std::string RandomText(SplitMix64& rng, size_t limit) {
    static const char* const kTokens[] = {
        "Hello", " ", "world", "a", "<b>", "</b>", "<i>", "</i>", "<color=#ff0080>", "</color>", "<br>", "<size=120%>",
        "<", ">", "/", "</", "<>", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xE2\x82", "0123"};
    constexpr int kCount = static_cast<int>(sizeof(kTokens) / sizeof(kTokens[0]));
    // The target is only where appending stops; the hard bound is limit. With limit 24 and target
    // 10, a text of 9 bytes can still take the 15-byte color tag and end at 24.
    const size_t target = static_cast<size_t>(rng.Int(0, static_cast<int32_t>(limit)));
    std::string s;
    while (s.size() < target) {
        const char* token = kTokens[rng.Int(0, kCount - 1)];
        // A token that does not fit ends the text instead of being cut, so malformed sequences
        // come only from the tokens themselves and how they join.
        if (s.size() + std::strlen(token) > limit) break;
        s += token;
    }
    return s;
}

// About one result in a hundred has a length field larger than the capacity, so code that receives
// one must not copy that many bytes out of the record unchecked.
template <int N>
FixedString<N> RandomFixedString(SplitMix64& rng) {
    constexpr size_t kCapacity = static_cast<size_t>(FixedString<N>::kCapacity);
    // One roll picks the length class: 55 in 100 up to 24 bytes, then up to 100, and the rest up
    // to the full capacity. The full class gets 12 in 100, but only 3 for N = 4096. Each class is
    // clamped to the capacity, which the copy below relies on.
    const float roll = rng.Unit();
    const size_t limit = roll < 0.55f ? std::min<size_t>(kCapacity, 24)
                         : roll < (N == 4096 ? 0.97f : 0.88f) ? std::min<size_t>(kCapacity, 100)
                                                              : kCapacity;
    const std::string text = RandomText(rng, limit);
    FixedString<N> s;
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
        // Any type not handled above is taken to consist of floats only. The check sees just the
        // size, so a type with an integer member would compile and get float bits in it; such a
        // type needs its own branch.
        static_assert(sizeof(T) % sizeof(float) == 0);
        T value;
        float components[sizeof(T) / sizeof(float)];
        for (float& c : components) c = RandomFloat(rng, 10.0f);
        // Copying bytes fills the value without knowing its member names and keeps NaN payloads as
        // drawn.
        std::memcpy(static_cast<void*>(&value), components, sizeof(T));
        return value;
    }
}

template <class TOptions>
TOptions RandomOptions(SplitMix64& rng) {
    TOptions o;
    // Must come before the fields are set, or it would overwrite them. An options type without a
    // branch below keeps these random bytes as its whole content.
    FillRandomBytes(rng, &o, sizeof(o));  // padding and unread bytes too
    if constexpr (std::is_same_v<TOptions, Kovrel::IntegerOptions>) {
        o.RoundingMode = rng.Chance(0.85f) ? static_cast<uint8_t>(rng.Int(0, 4)) : RandomByte(rng);
    } else if constexpr (std::is_same_v<TOptions, Kovrel::PunchOptions> ||
                         std::is_same_v<TOptions, Kovrel::ShakeOptions>) {
        o.Frequency = rng.Chance(0.9f) ? rng.Int(-3, 30) : RandomInt32(rng);
        o.DampingRatio = rng.Chance(0.9f) ? rng.Range(-0.5f, 2.0f) : RandomFloat(rng);
        if constexpr (std::is_same_v<TOptions, Kovrel::ShakeOptions>) {
            // Zero is forced in 5 of 100 cases because a random 32-bit value would hit it only
            // about once in four billion draws.
            o.RandomSeed = rng.Chance(0.05f) ? 0u : static_cast<uint32_t>(rng.Next());
        }
    } else if constexpr (std::is_same_v<TOptions, Kovrel::StringOptions>) {
        o.ScrambleMode = rng.Chance(0.9f) ? static_cast<uint8_t>(rng.Int(0, 6)) : RandomByte(rng);
        // Bit 0 selects rich text; the other bits are ignored.
        o.RichTextEnabled = rng.Chance(0.8f) ? static_cast<uint8_t>(rng.Int(0, 3)) : RandomByte(rng);
        // This can also carry the overlong length field that RandomFixedString sometimes sets.
        o.CustomScrambleChars = RandomFixedString<64>(rng);
        o.RandomSeed = rng.Chance(0.05f) ? 0u : static_cast<uint32_t>(rng.Next());
    }
    return o;
}

// Valid curves of 2 to 6 keys, sorted by time, with tangents (some not
// finite), weights, weighted modes and wrap modes of every kind.
inline std::vector<TestCurve> MakeCurves(SplitMix64& rng) {
    // The index draws at the end of the loop use 0 to 6 for these seven entries; a change in the
    // list must change those bounds too.
    static const int32_t kWrapModes[] = {0, 1, 2, 4, 8, 3, -7};
    std::vector<TestCurve> curves;
    curves.reserve(16);
    for (int c = 0; c < 16; ++c) {
        const int keys = rng.Int(2, 6);
        std::vector<float> times;
        for (int k = 0; k < keys; ++k) times.push_back(rng.Range(-0.5f, 1.5f));
        std::sort(times.begin(), times.end());
        // Done after the sort and still in order, since times[0] is the smallest. The minimum of
        // two keys makes times[1] exist.
        if (rng.Chance(0.2f)) times[1] = times[0];  // two keys at one time
        std::vector<Kovrel::Keyframe> frames;
        for (int k = 0; k < keys; ++k) {
            const auto tangent = [&rng] {
                return rng.Chance(0.05f) ? std::numeric_limits<float>::infinity() : rng.Range(-5.0f, 5.0f);
            };
            // Each tangent is drawn in its own statement because C++ leaves the order of argument
            // evaluation open; inside the call the two could swap between compilers.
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

// The list must not be empty, as Int would then take a remainder by zero. Its elements are
// evaluated before the choice, so a random element uses up its draws even when another one is
// picked.
template <class T>
T Pick(SplitMix64& rng, std::initializer_list<T> values) {
    return *(values.begin() + rng.Int(0, static_cast<int32_t>(values.size()) - 1));
}

// The curve list must not be empty, because an ease of 31 indexes into it.
inline Kovrel::MotionData<> RandomCore(SplitMix64& rng, const std::vector<TestCurve>& curves) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    Kovrel::MotionData<> c;
    // Every byte random first: the unused bytes, the previous-value fields and
    // the curve of a motion that does not use one are never read.
    FillRandomBytes(rng, &c, sizeof(c));

    // Shares of 100: 55 for status 1 to 3, 15 for 4, 8 for 5, 6 each for 0 and 6, and 10 for 7 to
    // 255. A roll of 69 gives 4, a roll of 70 gives 5.
    const int32_t status = rng.Int(0, 99);
    c.Status = status < 55   ? static_cast<uint8_t>(rng.Int(1, 3))
               : status < 70 ? uint8_t{4}
               : status < 78 ? uint8_t{5}
               : status < 84 ? uint8_t{0}
               : status < 90 ? uint8_t{6}
                             : static_cast<uint8_t>(rng.Int(7, 255));
    // Values other than 0 and 1 are included because the reference job tests this byte for
    // nonzero, not for 1.
    c.KeepAfterCompletion = rng.Chance(0.25f) ? (rng.Chance(0.5f) ? uint8_t{1} : static_cast<uint8_t>(rng.Int(2, 255)))
                                              : uint8_t{0};
    // The reference job looks at bit 0 alone. Odd values from 1 to 255 skip the update; the even
    // nonzero ones, 2 to 254, must not, and would expose a test of the whole byte.
    c.SkipUpdate = rng.Chance(0.1f) ? static_cast<uint8_t>(rng.Int(0, 127) * 2 + 1)
                                    : static_cast<uint8_t>(rng.Chance(0.1f) ? rng.Int(1, 127) * 2 : 0);
    // 2147483648.0 is one past the largest int32_t, so a time or loop count derived from it may
    // not fit a 32-bit integer.
    c.Time = rng.Chance(0.85f) ? static_cast<double>(rng.Range(-1.0f, 5.0f))
                               : Pick<double>(rng, {std::nan(""), -std::nan(""), 1e300, -1e9, 70000.5, 2147483648.0,
                                                    RandomDouble(rng, 1e6)});
    c.Speed = rng.Chance(0.85f) ? rng.Range(-2.0f, 3.0f) : Pick<float>(rng, {0.0f, -0.0f, kNaN, kInf, -kInf, 1e20f});
    c.Duration = rng.Chance(0.8f) ? rng.Range(0.01f, 3.0f) : Pick<float>(rng, {0.0f, -0.0f, -1.0f, kNaN, 1e-30f, kInf});
    const int32_t ease = rng.Int(0, 99);
    if (ease < 75) {
        c.Ease = rng.Int(0, 30);
    } else if (ease < 88) {
        // This is the one branch that stores a usable curve; with the other eases the field keeps
        // its random bytes and must not be followed.
        c.Ease = 31;
        c.AnimationCurve = curves[static_cast<size_t>(rng.Int(0, static_cast<int32_t>(curves.size()) - 1))].Curve();
    } else {
        c.Ease = Pick<int32_t>(rng, {-1, 32, 33, 255, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max(), static_cast<int32_t>(rng.Next())});
    }
    // For a kind above 2 the reference job uses a time step of zero, so the motion is evaluated at
    // its current time.
    c.TimeKind = rng.Chance(0.85f) ? static_cast<uint8_t>(rng.Int(0, 2)) : RandomByte(rng);
    // In all, 60 of 100 delays are zero, 32 lie between -1 and 2, and 8 are special values.
    c.Delay = rng.Chance(0.6f)   ? 0.0f
              : rng.Chance(0.8f) ? rng.Range(-1.0f, 2.0f)
                                 : Pick<float>(rng, {kNaN, kInf, -0.0f, -kInf});
    const int32_t loops = rng.Int(0, 99);
    // Of 100 motions, 60 get 0 to 5 loops, 20 get -5 to -1, and 20 a value from RandomInt32, which
    // includes both limits.
    c.Loops = loops < 60 ? rng.Int(0, 5) : loops < 80 ? rng.Int(-5, -1) : RandomInt32(rng);
    c.DelayType = rng.Chance(0.85f) ? static_cast<uint8_t>(rng.Int(0, 1)) : RandomByte(rng);
    c.LoopType = rng.Chance(0.85f) ? static_cast<uint8_t>(rng.Int(0, 3)) : RandomByte(rng);
    return c;
}

// The order of draws is part of the result: core, start, end, options. Reordering them, or adding
// a draw in any helper, gives different scenes for the same seed and so different recorded hashes.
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

}  // namespace testing_support
