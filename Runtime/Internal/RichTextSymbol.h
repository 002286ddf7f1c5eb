// PLACEHOLDER: replaced by the rich-text symbol records.
#pragma once
#include <cstdint>
#include "host/FixedString.h"
namespace Kovrel {
enum class RichTextSymbolType : uint8_t { Text = 0, TagStart = 1, TagEnd = 2 };
template <int N>
struct RichTextSymbol {
    uint8_t Type;          // 0: RichTextSymbolType
    uint8_t padding;       // 1: always 0
    FixedString<N> Text;   // 2: the symbol's characters
};
using RichTextSymbol32Bytes = RichTextSymbol<32>;
using RichTextSymbol64Bytes = RichTextSymbol<64>;
using RichTextSymbol128Bytes = RichTextSymbol<128>;
using RichTextSymbol512Bytes = RichTextSymbol<512>;
using RichTextSymbol4096Bytes = RichTextSymbol<4096>;
static_assert(sizeof(RichTextSymbol32Bytes) == 34 && sizeof(RichTextSymbol4096Bytes) == 4098);
}  // namespace Kovrel
