// PLACEHOLDER: replaced by the plain text fill and scramble characters.
#pragma once
#include <cstdint>
#include "host/FixedString.h"
#include "host/Random.h"
namespace Kovrel {
struct FixedStringHelper {
    template <int N>
    static int32_t GetUtf8CharCount(const FixedString<N>& runes) { return runes.CharCount(); }
    template <int N>
    static void Interpolate(const FixedString<N>& start, const FixedString<N>& end, float t, uint8_t scrambleMode,
                            bool richTextEnabled, Random& randomState, const FixedString64Bytes& customScrambleChars,
                            FixedString<N>& result) { result = end; }
};
}  // namespace Kovrel
