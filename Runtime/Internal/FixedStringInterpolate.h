// FixedStringHelper.Interpolate: the string a string motion shows at progress
// t - the first characters of the end text revealed over the start text, the
// positions not yet revealed filled with scramble characters.
//
// Plain text goes straight to FillText. Rich text is parsed first, both texts
// into symbol lists (runs of visible text, opening tags, closing tags) on the
// host's temporary allocator, then built from slices that keep every tag whole:
//
//   max    = max(visible(start), visible(end))
//   e      = round-half-even(max * t)                  (NaN/out of range: INT32_MIN)
//   result = Slice(end, [0, e))  Slice(start, [e, max))  scramble x (max - l1 - l2)
//
// where l1, l2 are the visible characters each slice took in range (counted
// even when a character did not fit). Each slice is appended whole or not at
// all; a slice never has a tag cut.
//
// Slicing walks the symbols once from the first, with the visible index of
// the next character and the tag depth:
//
//   Text      each character: in [from, to) -> append (if it fits), count;
//             index += 1; stop if depth == 0 and index >= to
//   TagStart  append whole (if it fits); depth += 1
//   TagEnd    append whole (if it fits); depth -= 1; stop if depth == 0 and index >= to
//   other     skipped
//
// So every tag met before the stop point is emitted, and a pair open at the
// cut keeps its closing tag (with the tags between, not the characters). An
// unclosed opening tag or a closing tag without its opening leaves depth away
// from 0: the scan then runs to the end of the list.
//
// Both lists are complete before `result` is first written, so `result` may be
// the same string as `start` or `end`. They are released before the call
// returns, the start list first. One template serves the five capacities.
//
// The lists are working lists (RichTextParser::GetWorkingSymbols): each
// record holds only its type, byte length and text bytes, and a slice is a
// working string of which only the length and the text are written, so a
// symbol costs the bytes of its text, not a whole N-byte string. Only
// `result` is a full string: every byte after its text is zero.
#pragma once

#include <cstdint>

#include "Runtime/Internal/FixedStringHelper.h"
#include "Runtime/Internal/RichTextParser.h"
#include "Runtime/Internal/RichTextSymbol.h"
#include "host/Allocators.h"
#include "host/FixedString.h"
#include "host/HostTypes.h"
#include "host/Random.h"
#include "host/UnsafeList.h"

namespace Kovrel::FixedStringHelper {

// The visible characters of `symbols` with visible index in [from, to), with
// every tag met before the stop point; resultRichTextLength = the number of
// characters in range, whether they fitted or not. Reads of each record only
// its type, byte length and text bytes; the slice's bytes after its text are
// not set.
template <int N>
inline FixedString<N> SliceSymbols(const UnsafeListHeader& symbols, int32_t from, int32_t to,
                                   int32_t& resultRichTextLength) {
    using Symbol = RichTextSymbol<N>;
    FixedString<N> slice;  // working string: only its length and text are read
    slice.ClearLength();
    resultRichTextLength = 0;
    int32_t index = 0;  // visible index of the next visible character
    int32_t depth = 0;  // opening tags minus closing tags so far

    const Symbol* data = UnsafeList::Data<Symbol>(symbols);
    const int32_t count = symbols.length;
    for (int32_t s = 0; s < count; ++s) {
        const Symbol& symbol = data[s];
        switch (symbol.Type) {
            case static_cast<uint8_t>(RichTextSymbolType::Text): {
                const FixedString<N>& text = symbol.Text;
                const int32_t length = text.Length();
                for (int32_t i = 0; i < length;) {
                    const DecodedRune decoded = text.Read(i);
                    i += decoded.size;
                    if (from <= index && index < to) {
                        slice.Append(decoded.rune);  // dropped if it does not fit
                        ++resultRichTextLength;
                    }
                    ++index;
                    if (depth == 0 && index >= to) return slice;
                }
                break;
            }
            case static_cast<uint8_t>(RichTextSymbolType::TagStart):
                slice.Append(symbol.Text);  // whole or nothing
                ++depth;
                break;
            case static_cast<uint8_t>(RichTextSymbolType::TagEnd):
                slice.Append(symbol.Text);
                --depth;
                if (depth == 0 && index >= to) return slice;
                break;
            default:
                break;
        }
    }
    return slice;
}

// The revealed end slice, the remaining start slice, then scramble characters
// for the visible positions up to max that neither slice took.
template <int N>
inline void FillRichText(const UnsafeListHeader& startSymbols, const UnsafeListHeader& endSymbols,
                         int32_t startTextUtf8Length, int32_t endTextUtf8Length, float t, uint8_t scrambleMode,
                         Random& randomState, const FixedString64Bytes& customScrambleChars, FixedString<N>& result) {
    const int32_t max = startTextUtf8Length > endTextUtf8Length ? startTextUtf8Length : endTextUtf8Length;
    const int32_t e = RevealCount(max, t);  // the reveal count of the plain path

    int32_t l1 = 0;
    int32_t l2 = 0;
    const FixedString<N> endSlice = SliceSymbols<N>(endSymbols, 0, e, l1);
    const FixedString<N> startSlice = SliceSymbols<N>(startSymbols, e, max, l2);

    result.Clear();
    result.Append(endSlice);    // whole or nothing
    result.Append(startSlice);  // only if both fit together; never cut

    // max - l1 - l2 in 32-bit wrap-around; characters dropped for lack of room
    // are not made up by scramble characters.
    const int32_t scrambleCount = static_cast<int32_t>(static_cast<uint32_t>(max) - static_cast<uint32_t>(l1) -
                                                       static_cast<uint32_t>(l2));
    FillScrambleChars<N>(result, scrambleMode, randomState, customScrambleChars, scrambleCount);
}

template <int N>
inline void Interpolate(const FixedString<N>& start, const FixedString<N>& end, float t, uint8_t scrambleMode,
                        bool richTextEnabled, Random& randomState, const FixedString64Bytes& customScrambleChars,
                        FixedString<N>& result) {
    if (!richTextEnabled) {
        FillText<N>(start, end, t, scrambleMode, randomState, customScrambleChars, result);
        return;
    }

    using Symbol = RichTextSymbol<N>;
    UnsafeListHeader startSymbols{nullptr, 0, 0, 0, 0, 0};
    UnsafeListHeader endSymbols{nullptr, 0, 0, 0, 0, 0};
    int32_t startCount = 0;
    int32_t endCount = 0;
    RichTextParser::GetWorkingSymbols<N>(start, startSymbols, startCount);
    RichTextParser::GetWorkingSymbols<N>(end, endSymbols, endCount);

    FillRichText<N>(startSymbols, endSymbols, startCount, endCount, t, scrambleMode, randomState,
                    customScrambleChars, result);

    UnsafeList::Dispose<Symbol>(startSymbols);
    UnsafeList::Dispose<Symbol>(endSymbols);
}

}  // namespace Kovrel::FixedStringHelper
