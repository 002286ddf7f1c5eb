// PLACEHOLDER: replaced by the plain text fill and scramble characters.
#pragma once
#include <cstdint>
#include "host/FixedString.h"
#include "host/Random.h"
namespace Kovrel::FixedStringHelper {
template <int N>
inline int32_t GetUtf8CharCount(const FixedString<N>& runes) { return runes.CharCount(); }
template <int N>
inline void FillText(const FixedString<N>& start, const FixedString<N>& end, float t, uint8_t scrambleMode,
                     Random& randomState, const FixedString64Bytes& customScrambleChars, FixedString<N>& result) {
    result = end;
}
}  // namespace Kovrel::FixedStringHelper
