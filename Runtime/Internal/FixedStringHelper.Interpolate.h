// PLACEHOLDER: replaced by the string interpolation with rich-text slicing.
#pragma once
#include "Runtime/Internal/FixedStringHelper.h"
#include "Runtime/Internal/RichTextParser.h"
namespace Kovrel::FixedStringHelper {
// Hands the whole job to FillText, which copies both texts before clearing result, so result may
// be the same string as start or end.
template <int N>
inline void Interpolate(const FixedString<N>& start, const FixedString<N>& end, float t, uint8_t scrambleMode,
                        bool richTextEnabled, Random& randomState, const FixedString64Bytes& customScrambleChars,
                        FixedString<N>& result) {
    // With "abcd" to "WXYZ" at t = 0.5, two characters are revealed, giving "WXcd" plus two
    // scramble characters unless the mode is 0.
    FillText<N>(start, end, t, scrambleMode, randomState, customScrambleChars, result);
}
}  // namespace Kovrel::FixedStringHelper
