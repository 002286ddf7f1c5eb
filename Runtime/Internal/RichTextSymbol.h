// One rich-text symbol: a run of visible text, an opening tag or a closing
// tag, with its characters in a fixed string of the capacity at hand.
//
//   offset 0       1         2                          N + 2
//          [ Type | padding | Text: FixedString<N> ..... ]
//
// Symbol lists (UnsafeList of RichTextSymbol<N>) are handed to the host by the
// standalone parser entries, so the record is shared byte for byte: size
// N + 2, alignment 2, padding always 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/FixedString.h"

namespace Kovrel {

enum class RichTextSymbolType : uint8_t {
    Text = 0,      // a run of visible characters
    TagStart = 1,  // a tag opened by "<", stored whole from "<" to ">"
    TagEnd = 2,    // a tag in which a "<" is directly followed by "/", stored whole
};

template <int N>
struct RichTextSymbol {
    uint8_t Type;         // 0: RichTextSymbolType (other values are skipped by readers)
    uint8_t padding;      // 1: always 0
    FixedString<N> Text;  // 2: the symbol's characters, zero bytes after the text
};

using RichTextSymbol32Bytes = RichTextSymbol<32>;
using RichTextSymbol64Bytes = RichTextSymbol<64>;
using RichTextSymbol128Bytes = RichTextSymbol<128>;
using RichTextSymbol512Bytes = RichTextSymbol<512>;
using RichTextSymbol4096Bytes = RichTextSymbol<4096>;

static_assert(sizeof(RichTextSymbol32Bytes) == 34 && sizeof(RichTextSymbol64Bytes) == 66 &&
              sizeof(RichTextSymbol128Bytes) == 130 && sizeof(RichTextSymbol512Bytes) == 514 &&
              sizeof(RichTextSymbol4096Bytes) == 4098);
static_assert(alignof(RichTextSymbol32Bytes) == 2 && alignof(RichTextSymbol4096Bytes) == 2);
static_assert(offsetof(RichTextSymbol32Bytes, padding) == 1 && offsetof(RichTextSymbol32Bytes, Text) == 2 &&
              offsetof(RichTextSymbol4096Bytes, Text) == 2);

}  // namespace Kovrel
