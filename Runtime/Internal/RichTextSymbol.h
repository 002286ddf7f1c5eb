// One rich-text symbol: a run of visible text, an opening tag or a closing
// tag, with its characters in a fixed string of the capacity at hand.
//
//   offset 0       1         2                          N + 2
//          [ Type | padding | Text: FixedString<N> ..... ]
//
// Symbol lists (UnsafeList of RichTextSymbol<N>) are handed to the host by the
// standalone parser entries, so the record is shared byte for byte: size
// N + 2, alignment 2, padding always 0, zero bytes after the text.
//
// The working lists of the interpolation never leave it. Their records are
// written and read only as far as they are used: type, padding, byte length
// and the text bytes (kUsedHeaderBytes + length bytes); the rest of each
// record is never touched, so a symbol of a few characters costs a few
// bytes, not N + 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

    // Bytes of a record in front of its text bytes: Type, padding, byte length.
    static constexpr size_t kUsedHeaderBytes = 4;

    // Bytes of a working record that are in use.
    size_t UsedBytes() const { return kUsedHeaderBytes + static_cast<size_t>(Text.Length()); }

    // Copies the bytes in use of `count` working records (in whole blocks:
    // a record's bytes after its text are never read).
    static void CopyUsed(RichTextSymbol* to, const RichTextSymbol* from, int32_t count) {
        for (int32_t k = 0; k < count; ++k)
            CopyInBlocks(reinterpret_cast<uint8_t*>(to + k), reinterpret_cast<const uint8_t*>(from + k),
                         from[k].UsedBytes(), sizeof(RichTextSymbol));
    }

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
static_assert(offsetof(RichTextSymbol128Bytes, Text) + offsetof(FixedString128Bytes, bytes) ==
              RichTextSymbol128Bytes::kUsedHeaderBytes);

}  // namespace Kovrel
