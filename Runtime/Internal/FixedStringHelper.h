// FixedStringHelper: plain text fill, scramble characters and character counts
// on fixed strings of every capacity (one template over the capacity N).
//
// FillText at progress t, with max = the larger character count of start
// and end and d = round_half_even(float(max) * t):
//
//   position  0 .. d-1          d .. max-1            then max - d
//             end characters    start characters      scramble characters
//
// Both texts are walked in step, one character each per position; a position
// whose text has run out shows nothing. Characters that do not fit in the
// result are dropped, later shorter ones may still fit.
//
// Scramble characters come from one of four tables (modes 1 to 4), from the
// custom set (mode 5) or are U+0000 (6 to 255); mode 0 appends nothing. Each
// character of modes 1 to 5 costs exactly one draw of the caller's generator,
// whether or not it fits. Once nothing can fit any more, the draws still owed
// are made in one jump of the generator (its step is linear over GF(2), so k
// steps are one 32x32 bit-matrix power), so an absurd count - a progress far
// below 0 asks for up to 2^31 characters - costs microseconds, with the same
// final state as k single steps.
//
// Nothing here allocates; strings are copied into fixed-size locals.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "Runtime/MotionOptions.h"
#include "host/FixedString.h"
#include "host/Random.h"

namespace Kovrel::FixedStringHelper {

// Scramble character tables (UTF-16 code units), selected by mode - 1.
inline constexpr uint16_t UppercaseChars[26] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
                                                'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};
inline constexpr uint16_t LowercaseChars[26] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                                'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'};
inline constexpr uint16_t NumeralsChars[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
inline constexpr uint16_t AllChars[62] = {
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u',
    'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
    'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Characters (decoding steps) of a fixed string; an invalid byte is one.
template <int N>
inline int32_t GetUtf8CharCount(const FixedString<N>& runes) {
    return runes.CharCount();
}

// Characters revealed at progress t out of max: float(max) * t in 32-bit
// float, rounded to the nearest integer with ties to even, as signed 32-bit;
// NaN and products outside the signed 32-bit range give -2147483648.
inline int32_t RevealCount(int32_t max, float t) {
    const float product = static_cast<float>(max) * t;
    const __m128 rounded =
        _mm_round_ss(_mm_setzero_ps(), _mm_set_ss(product), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm_cvttss_si32(rounded);  // exact for integral values; NaN / out of range -> INT32_MIN
}

// One scramble character of table mode - 1 (modes 1 to 4, one draw), else
// U+0000 without touching the generator.
inline uint16_t GetScrambleChar(uint8_t scrambleMode, Random& random) {
    const uint8_t k = static_cast<uint8_t>(scrambleMode - 1);
    switch (k) {
        case 0: return UppercaseChars[random.NextInt(26)];
        case 1: return LowercaseChars[random.NextInt(26)];
        case 2: return NumeralsChars[random.NextInt(10)];
        case 3: return AllChars[random.NextInt(62)];
        default: return 0;
    }
}

// The character at 0-based step k of the set, walked from byte 0; U+0000 when
// the set ends first.
inline Rune GetRuneOf(const FixedString64Bytes& set, int32_t k) {
    const int32_t length = set.Length();
    int32_t step = 0;
    for (int32_t i = 0; i < length; ++step) {
        const DecodedRune decoded = set.Read(i);
        if (step == k) return decoded.rune;
        i += decoded.size;
    }
    return 0;
}

// The generator's state after `steps` further steps. The xorshift step is a
// linear map M of the 32 state bits; M is kept as its 32 columns (the images
// of the single bits), and M^steps is applied by squaring. Up to a few
// hundred steps are simply taken one by one.
inline uint32_t AdvanceState(uint32_t state, uint32_t steps) {
    // A few steps cost less one by one than the matrix powers do.
    constexpr uint32_t kSingleSteps = 256;
    if (steps <= kSingleSteps) {
        for (uint32_t k = 0; k < steps; ++k) state = Random::Step(state);
        return state;
    }
    uint32_t power[32];  // columns of M^(2^j) for the current bit j of steps
    for (int bit = 0; bit < 32; ++bit) power[bit] = Random::Step(1u << bit);
    const auto apply = [](const uint32_t (&matrix)[32], uint32_t v) {
        uint32_t out = 0;
        for (int bit = 0; bit < 32; ++bit)
            if ((v >> bit) & 1u) out ^= matrix[bit];
        return out;
    };
    while (steps != 0) {
        if (steps & 1u) state = apply(power, state);
        steps >>= 1;
        if (steps == 0) break;
        uint32_t squared[32];
        for (int bit = 0; bit < 32; ++bit) squared[bit] = apply(power, power[bit]);
        for (int bit = 0; bit < 32; ++bit) power[bit] = squared[bit];
    }
    return state;
}

// Appends `count` scramble characters to `target`.
//   mode 0: nothing, the generator untouched; a generator in state 0 is first
//   re-initialised (InitState); count <= 0: nothing more.
//   mode 5: k = NextInt(characters of the set), the set's character k.
//   other modes: the character GetScrambleChar gives (table mode - 1, one
//   draw; U+0000 and no draw for modes 6 to 255).
template <int N>
inline void FillScrambleChars(FixedString<N>& target, uint8_t scrambleMode, Random& randomState,
                              const FixedString64Bytes& customScrambleChars, int32_t count) {
    constexpr int32_t kCapacity = FixedString<N>::kCapacity;
    if (scrambleMode == static_cast<uint8_t>(ScrambleMode::None)) return;
    if (randomState.state == 0) randomState.InitState();
    if (count <= 0) return;

    if (scrambleMode == static_cast<uint8_t>(ScrambleMode::Custom)) {
        // One walk over the set: its character count n, and the shortest
        // character it can give (an empty set gives U+0000, one byte).
        int32_t n = 0;
        int32_t shortest = 4;
        for (int32_t i = 0, length = customScrambleChars.Length(); i < length; ++n) {
            const DecodedRune decoded = customScrambleChars.Read(i);
            i += decoded.size;
            const int32_t size = Utf8Length(decoded.rune);
            if (size < shortest) shortest = size;
        }
        if (n == 0) shortest = 1;
        for (int32_t remaining = count; remaining > 0; --remaining) {
            if (kCapacity - target.Length() < shortest) {
                randomState.state = AdvanceState(randomState.state, static_cast<uint32_t>(remaining));
                return;
            }
            const int32_t k = randomState.NextInt(n);
            target.Append(GetRuneOf(customScrambleChars, k));
        }
        return;
    }

    // Table characters are ASCII and U+0000 is one byte: each is one byte
    // while there is room, and a full target takes no more. The bytes go in
    // directly; the length and the zero byte after the text are written once
    // at the end, with the same result as appending one at a time.
    const uint8_t k = static_cast<uint8_t>(scrambleMode - 1);
    const bool draws = k <= 3;
    static constexpr const uint16_t* kTables[4] = {UppercaseChars, LowercaseChars, NumeralsChars, AllChars};
    static constexpr int32_t kTableLengths[4] = {26, 26, 10, 62};
    int32_t length = target.Length();
    int32_t remaining = count;
    if (draws) {
        const uint16_t* table = kTables[k];
        const int32_t tableLength = kTableLengths[k];
        for (; remaining > 0 && length < kCapacity; --remaining)
            target.bytes[length++] = static_cast<uint8_t>(table[randomState.NextInt(tableLength)]);
    } else {
        for (; remaining > 0 && length < kCapacity; --remaining) target.bytes[length++] = 0;
    }
    if (length != target.Length()) {
        target.utf8LengthInBytes = static_cast<uint16_t>(length);
        target.bytes[length] = 0;
    }
    if (remaining > 0 && draws) randomState.state = AdvanceState(randomState.state, static_cast<uint32_t>(remaining));
}

// The string shown at progress t (see the top of this file). Reads copies of
// start and end, so result may be the same string as either.
template <int N>
inline void FillText(const FixedString<N>& start, const FixedString<N>& end, float t, uint8_t scrambleMode,
                     Random& randomState, const FixedString64Bytes& customScrambleChars, FixedString<N>& result) {
    // Working copies: only the length and the text bytes are read.
    FixedString<N> startCopy;
    startCopy.CopyTextOf(start);
    FixedString<N> endCopy;
    endCopy.CopyTextOf(end);
    // The character counts (GetUtf8CharCount), each text tested for ASCII once.
    const bool startAscii = startCopy.IsAscii();
    const bool endAscii = endCopy.IsAscii();
    const bool ascii = startAscii && endAscii;
    const int32_t startCount = startAscii ? startCopy.Length() : startCopy.DecodedCount();
    const int32_t endCount = endAscii ? endCopy.Length() : endCopy.DecodedCount();
    const int32_t max = startCount > endCount ? startCount : endCount;
    const int32_t d = RevealCount(max, t);
    result.Clear();

    if (ascii) {
        // Each byte is one character, so positions are byte offsets: the
        // end text up to position d, then the start text from position d on
        // (together never more than the start or the end text, so it fits).
        const int32_t from = d > 0 ? d : 0;
        result.AppendBytes(endCopy.bytes, from < endCount ? from : endCount);
        if (from < startCount) result.AppendBytes(startCopy.bytes + from, startCount - from);
    } else {
        const int32_t startLength = startCopy.Length();
        const int32_t endLength = endCopy.Length();
        int32_t startCursor = 0;
        int32_t endCursor = 0;
        for (int32_t i = 0; i < max; ++i) {
            const bool hasStart = startCursor < startLength;
            const bool hasEnd = endCursor < endLength;
            DecodedRune startChar{0, 0};
            DecodedRune endChar{0, 0};
            if (hasStart) {
                startChar = startCopy.Read(startCursor);
                startCursor += startChar.size;
            }
            if (hasEnd) {
                endChar = endCopy.Read(endCursor);
                endCursor += endChar.size;
            }
            if (i < d) {
                if (hasEnd) result.Append(endChar.rune);
            } else if (hasStart) {
                result.Append(startChar.rune);
            }
        }
    }

    // max - d with wrap-around (d may be -2147483648).
    const int32_t scrambleCount = static_cast<int32_t>(static_cast<uint32_t>(max) - static_cast<uint32_t>(d));
    FillScrambleChars<N>(result, scrambleMode, randomState, customScrambleChars, scrambleCount);
}

}  // namespace Kovrel::FixedStringHelper
