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
//
// Two kinds of list come out of the same parse. GetSymbols gives full
// records (the text, a zero byte, zero bytes to the end of the record): the
// caller gets the list. GetWorkingSymbols, for the interpolation, writes only
// the bytes of a record that are ever read (type, padding, byte length, text
// bytes) and copies only those when the list grows; it makes exactly the same
// host calls (allocations, sizes, order, checks) as GetSymbols on Temp.
// A symbol's character count is the number of characters appended to the
// buffer since the last flush: each is a rune encoded in UTF-8 and decodes
// back as one character, so it equals the count of the stored text.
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

    // The symbols of `source` in a list of full records on `allocator`.
    template <int N>
    static void GetSymbols(const FixedString<N>& source, int32_t allocator, UnsafeListHeader& symbols,
                           int32_t& charCount) {
        // Parsed from a copy: the caller's records may share memory with the source.
        FixedString<N> text;
        text.CopyTextOf(source);
        Parse<N, true>(text, allocator, symbols, charCount);
    }

    // The symbols of `source` in a working list on Temp (see the top of this
    // file). `symbols` and `charCount` must not share memory with `source`.
    template <int N>
    static void GetWorkingSymbols(const FixedString<N>& source, UnsafeListHeader& symbols, int32_t& charCount) {
        Parse<N, false>(source, AllocatorManager::Temp, symbols, charCount);
    }

private:
    // The characters in the buffer since the last flush: their number, and
    // for a working list where they came from - the source bytes
    // [start, end) - and whether the buffer holds exactly those bytes (every
    // character well-formed, so its UTF-8 encoding is its source bytes).
    struct Run {
        int32_t chars = 0;
        int32_t start = 0;
        bool verbatim = true;
    };

    template <int N, bool kFullRecords>
    static void Parse(const FixedString<N>& text, int32_t allocator, UnsafeListHeader& symbols, int32_t& charCount) {
        using Symbol = RichTextSymbol<N>;
        const UnsafeListHeader list = UnsafeList::Create<Symbol>(kInitialListCapacity, allocator);
        symbols = list;
        charCount = 0;
        NativeText buffer = NativeText::Create(N, AllocatorManager::Temp);

        RichTextSymbolType state = RichTextSymbolType::Text;
        Rune previous = 0;
        Run run;
        // A full list copies the symbol text out of the buffer; a working list
        // copies it from the source, so the buffer keeps only its byte length
        // (with the same checks and the same growth).
        const auto append = [&buffer, &run](const DecodedRune& decoded) {
            const int32_t size = Utf8Length(decoded.rune);
            if constexpr (kFullRecords) {
                buffer.Append(decoded.rune);
            } else {
                buffer.Extend(size);
                if (size != decoded.size) run.verbatim = false;  // a malformed byte read as U+FFFD
            }
            ++run.chars;
        };
        const int32_t length = text.Length();
        for (int32_t i = 0; i < length;) {
            const int32_t at = i;
            const DecodedRune decoded = text.Read(i);
            i += decoded.size;
            const Rune c = decoded.rune;
            if (c == '<' && state == RichTextSymbolType::Text) {
                if (buffer.Length() > 0)
                    charCount += Flush<N, kFullRecords>(buffer, run, text, at, RichTextSymbolType::Text, symbols);
                append(decoded);
                state = RichTextSymbolType::TagStart;
            } else if (c == '/' && previous == '<') {
                // After a "<" the state is never Text.
                append(decoded);
                state = RichTextSymbolType::TagEnd;
            } else if (c == '>' && state != RichTextSymbolType::Text) {
                append(decoded);
                Flush<N, kFullRecords>(buffer, run, text, i, state, symbols);
                state = RichTextSymbolType::Text;
            } else {
                append(decoded);
            }
            previous = c;
        }
        if (buffer.Length() > 0) charCount += Flush<N, kFullRecords>(buffer, run, text, length, state, symbols);

        buffer.Dispose();
    }

    // Adds the buffer (the characters of `run`, source bytes [run.start,
    // end)) as a symbol of `type`, clears the buffer and starts the next run
    // at `end`; returns the character count of the stored text. The record is
    // built in the list's next slot: type, padding 0, the text if it fits,
    // and for a full record zero bytes to the end.
    template <int N, bool kFullRecords>
    static int32_t Flush(NativeText& buffer, Run& run, const FixedString<N>& text, int32_t end,
                         RichTextSymbolType type, UnsafeListHeader& symbols) {
        using Symbol = RichTextSymbol<N>;
        constexpr int32_t kCapacity = FixedString<N>::kCapacity;
        const int32_t bytesHeld = buffer.Length();
        const uint8_t* bytes = buffer.CopySource();

        if constexpr (kFullRecords) {
            UnsafeList::GrowIfFull<Symbol>(symbols);
        } else {
            UnsafeList::GrowIfFull<Symbol, &Symbol::CopyUsed>(symbols);
        }
        Symbol* slot = UnsafeList::Data<Symbol>(symbols) + symbols.length;
        slot->Type = static_cast<uint8_t>(type);
        slot->padding = 0;
        const bool fits = bytesHeld <= kCapacity;
        const int32_t copied = fits ? bytesHeld : 0;
        slot->Text.utf8LengthInBytes = static_cast<uint16_t>(copied);
        if constexpr (kFullRecords) {
            std::memcpy(slot->Text.bytes, bytes, static_cast<size_t>(copied));
            std::memset(slot->Text.bytes + copied, 0, sizeof(slot->Text.bytes) - static_cast<size_t>(copied));
        } else if (copied > 0) {
            if (run.verbatim) {
                // Source bytes [start, start + copied), in blocks that stay inside both texts.
                CopyInBlocks(slot->Text.bytes, text.bytes + run.start, static_cast<size_t>(copied),
                             sizeof(text.bytes) - static_cast<size_t>(run.start));
            } else {
                // The characters re-encoded, as the buffer would hold them.
                int32_t out = 0;
                for (int32_t i = run.start; i < end;) {
                    const DecodedRune decoded = text.Read(i);
                    i += decoded.size;
                    const int32_t size = Utf8Length(decoded.rune);
                    EncodeUtf8(decoded.rune, size, slot->Text.bytes + out);
                    out += size;
                }
            }
        }
        ++symbols.length;

        const int32_t count = fits ? run.chars : 0;
        run = Run{0, end, true};
        buffer.Clear();
        return count;
    }
};

}  // namespace Kovrel
