// RichTextParser: splits a fixed string into its rich-text symbols (runs of
// visible text, opening tags, closing tags) and counts its visible characters.
//
// A tag is whatever lies from a "<" to the next ">"; its content is never
// looked at. One pass over the characters, each appended to a temporary text
// buffer; a symbol is flushed from the buffer when it completes:
//
//   state      character                action                                   next
//   Text       "<"                      flush a non-empty buffer as Text         TagStart
//                                       (counted); append "<"
//   any        "/" right after "<"      append "/"                               TagEnd
//   TagStart,  ">"                      append ">"; flush as the state's type    Text
//   TagEnd                              (not counted)
//   any        anything else            append                                   unchanged
//   any        end of source            flush a non-empty buffer as the state's  -
//                                       type (counted: an open tag is visible)
//
// A flush copies the buffer into the symbol's fixed string if it fits (it can
// only overflow for malformed UTF-8, each bad byte becoming U+FFFD, 3 bytes);
// a buffer that does not fit gives a symbol with an empty text. Counts are in
// characters of the stored symbol text.
//
// Order of effects: the source is copied; the list (capacity 32, on the
// caller's allocator) is created and stored in `symbols` - so a refused
// allocator aborts before `symbols` or `charCount` is written; `charCount` = 0;
// the buffer (N bytes, Temp) is created; symbols are added and `charCount`
// raised as they complete; the buffer is disposed. The list is the caller's.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Internal/FixedStringHelper.h"
#include "Runtime/Internal/RichTextSymbol.h"
#include "host/Allocators.h"
#include "host/FixedString.h"
#include "host/HostTypes.h"
#include "host/NativeText.h"
#include "host/UnsafeList.h"

namespace Kovrel {

struct RichTextParser {
    static constexpr int32_t kInitialListCapacity = 32;

    template <int N>
    static void GetSymbols(const FixedString<N>& source, int32_t allocator, UnsafeListHeader& symbols,
                           int32_t& charCount) {
        using Symbol = RichTextSymbol<N>;
        // Parsed from a copy: the caller's records may share memory with the source.
        const FixedString<N> text = source;

        const UnsafeListHeader list = UnsafeList::Create<Symbol>(kInitialListCapacity, allocator);
        symbols = list;
        charCount = 0;
        NativeText buffer = NativeText::Create(N, AllocatorManager::Temp);

        RichTextSymbolType state = RichTextSymbolType::Text;
        Rune previous = 0;
        const int32_t length = text.Length();
        for (int32_t i = 0; i < length;) {
            const DecodedRune decoded = text.Read(i);
            i += decoded.size;
            const Rune c = decoded.rune;
            if (c == '<' && state == RichTextSymbolType::Text) {
                if (buffer.Length() > 0) charCount += Flush<N>(buffer, RichTextSymbolType::Text, symbols);
                buffer.Append(c);
                state = RichTextSymbolType::TagStart;
            } else if (c == '/' && previous == '<') {
                // After a "<" the state is never Text.
                buffer.Append(c);
                state = RichTextSymbolType::TagEnd;
            } else if (c == '>' && state != RichTextSymbolType::Text) {
                buffer.Append(c);
                Flush<N>(buffer, state, symbols);
                state = RichTextSymbolType::Text;
            } else {
                buffer.Append(c);
            }
            previous = c;
        }
        if (buffer.Length() > 0) charCount += Flush<N>(buffer, state, symbols);

        buffer.Dispose();
    }

private:
    // Adds the buffer as a symbol of `type` and clears the buffer; returns the
    // character count of the stored text. The record is built in the list's
    // next slot: type, padding 0, the text if it fits, zero bytes to the end.
    template <int N>
    static int32_t Flush(NativeText& buffer, RichTextSymbolType type, UnsafeListHeader& symbols) {
        using Symbol = RichTextSymbol<N>;
        constexpr int32_t kCapacity = FixedString<N>::kCapacity;
        const int32_t held = buffer.Length();
        const uint8_t* bytes = buffer.CopySource();

        UnsafeList::GrowIfFull<Symbol>(symbols);
        Symbol* slot = UnsafeList::Data<Symbol>(symbols) + symbols.length;
        slot->Type = static_cast<uint8_t>(type);
        slot->padding = 0;
        const int32_t copied = held <= kCapacity ? held : 0;
        slot->Text.utf8LengthInBytes = static_cast<uint16_t>(copied);
        std::memcpy(slot->Text.bytes, bytes, static_cast<size_t>(copied));
        std::memset(slot->Text.bytes + copied, 0, sizeof(slot->Text.bytes) - static_cast<size_t>(copied));
        ++symbols.length;

        const int32_t count = FixedStringHelper::GetUtf8CharCount<N>(slot->Text);
        buffer.Clear();
        return count;
    }
};

}  // namespace Kovrel
