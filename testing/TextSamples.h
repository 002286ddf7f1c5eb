// Sample texts for the text benchmarks: the same kinds of text at every
// string capacity, sized to the capacity.
//
//   kind 0  short      '<b>Ready</b>' -> '<b>Go</b> <i>now!</i>' at every capacity
//   kind 1  plain      sentences with a tag now and then
//   kind 2  tags       tag-heavy: short runs between many tags
//   kind 3  multibyte  2-, 3- and 4-byte characters, a few tags
//
// A sample repeats its unit sentence while it fits in `bytes`, then cuts the
// last unit at a character boundary, so every text is valid UTF-8 and fills
// the capacity (the end text) or two thirds of it (the start text).
#pragma once

#include <cstddef>
#include <string>

namespace bench_texts {

enum Kind : int { kShort = 0, kPlain = 1, kTags = 2, kMultibyte = 3 };

inline const char* KindName(int kind) {
    switch (kind) {
        case kShort: return "short";
        case kPlain: return "plain";
        case kTags: return "tags";
        default: return "multibyte";
    }
}

// Unit sentences; `second` picks another sentence of the same kind (the start
// text of a motion differs from its end text).
inline std::string Unit(int kind, bool second) {
    switch (kind) {
        case kPlain:
            return second ? "Ready when you are, take your <b>time</b>. " : "The quick brown fox jumps over the <i>lazy</i> dog. ";
        case kTags:
            return second ? "<b>A</b><i>b</i><u>c</u> " : "<b>Go</b> <i>now</i>! <color=#f00>x</color><s>y</s> ";
        default:
            return second ? "Gr\xC3\xBC\xC3\x9F" "e, <b>K\xC3\xB6ln</b> \xF0\x9F\x99\x82 "
                          : "\xE6\x9D\xB1\xE4\xBA\xAC <i>caf\xC3\xA9</i> na\xC3\xAFve \xE2\x82\xAC" "5 \xE2\x9C\x93 ";
    }
}

// Bytes of the UTF-8 sequence that starts with `lead`.
inline size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80u) return 1;
    if (lead < 0xE0u) return 2;
    if (lead < 0xF0u) return 3;
    return 4;
}

// A text of at most `bytes` bytes of kind `kind` (see the top of this file).
inline std::string Sample(int kind, bool second, size_t bytes) {
    if (kind == kShort) return second ? "<b>Ready</b>" : "<b>Go</b> <i>now!</i>";
    const std::string unit = Unit(kind, second);
    std::string text;
    while (text.size() + unit.size() <= bytes) text += unit;
    for (size_t i = 0; i < unit.size();) {
        const size_t size = SequenceLength(static_cast<unsigned char>(unit[i]));
        if (text.size() + size > bytes) break;
        text.append(unit, i, size);
        i += size;
    }
    return text;
}

// The start and end text of a motion of capacity `capacity` (text bytes).
inline std::string StartText(int kind, size_t capacity) { return Sample(kind, true, capacity * 2 / 3); }
inline std::string EndText(int kind, size_t capacity) { return Sample(kind, false, capacity); }

}  // namespace bench_texts
