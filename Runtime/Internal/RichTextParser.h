// PLACEHOLDER: replaced by the rich-text parser.
#pragma once
#include <cstdint>
#include "Runtime/Internal/RichTextSymbol.h"
#include "host/HostTypes.h"
namespace Kovrel {
struct RichTextParser {
    template <int N>
    static void GetSymbols(const FixedString<N>& source, int32_t allocator, UnsafeListHeader& symbols, int32_t& charCount) {
        symbols = {};
        charCount = 0;
    }
};
}  // namespace Kovrel
