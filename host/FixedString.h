// The host's fixed-capacity UTF-8 strings: N bytes, a 16-bit byte length L,
// L bytes of text, a zero byte. Capacity (largest L) is N - 3.
//
//   offset 0        2                    2+L
//          [ L:u16 | utf8 bytes ........ | 0 | (not part of the text) ]
//
// Decoding never reads at or past L; a byte that does not begin a well-formed
// sequence (a sequence cut off by L included) reads as U+FFFD and consumes one
// byte. Appending never overflows: what does not fit is dropped silently.
//
// A length field above the capacity is not a valid string. Every operation
// here reads it as the capacity (Length()), so no function reads or writes
// outside the N bytes of a string it is given.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Kovrel {

// A character (Unicode.Rune): a code point as signed 32-bit.
using Rune = int32_t;
inline constexpr Rune kReplacementCharacter = 0xFFFD;

// One decoding step at cursor i of bytes[0..length): the character and the
// number of bytes it used.
struct DecodedRune {
    Rune rune;
    int32_t size;
};

inline DecodedRune Utf8ToUcs(const uint8_t* bytes, int32_t length, int32_t i) {
    const uint32_t b0 = bytes[i];
    const auto continuation = [&](int32_t k) { return (bytes[i + k] & 0xC0u) == 0x80u; };
    if (b0 < 0x80u) return {static_cast<Rune>(b0), 1};
    if (b0 >= 0xC2u && b0 <= 0xDFu) {
        if (i + 2 <= length && continuation(1))
            return {static_cast<Rune>(((b0 & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu)), 2};
    } else if (b0 >= 0xE0u && b0 <= 0xEFu) {
        if (i + 3 <= length && continuation(1) && continuation(2)) {
            const uint32_t cp = ((b0 & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
            if (cp >= 0x800u) return {static_cast<Rune>(cp), 3};  // surrogates accepted
        }
    } else if (b0 >= 0xF0u && b0 <= 0xF7u) {
        if (i + 4 <= length && continuation(1) && continuation(2) && continuation(3)) {
            const uint32_t cp = ((b0 & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) |
                                ((bytes[i + 2] & 0x3Fu) << 6) | (bytes[i + 3] & 0x3Fu);
            if (cp >= 0x10000u && cp <= 0x10FFFFu) return {static_cast<Rune>(cp), 4};
        }
    }
    return {kReplacementCharacter, 1};
}

// UTF-8 length of a character U+0000..U+10FFFF.
inline int32_t Utf8Length(Rune rune) {
    const uint32_t cp = static_cast<uint32_t>(rune);
    if (cp < 0x80u) return 1;
    if (cp < 0x800u) return 2;
    if (cp < 0x10000u) return 3;
    return 4;
}

// Copies `count` bytes from `from` to `to` in whole 32-byte blocks (short
// fixed-size moves that later byte reads can be served from), so it may copy
// more, up to `limit` bytes: both sides must have `limit` bytes to spare, and
// the bytes after `count` are copied as they are.
inline void CopyInBlocks(uint8_t* to, const uint8_t* from, size_t count, size_t limit) {
    constexpr size_t kBlock = 32;
    if (limit < kBlock) {
        for (size_t k = 0; k < count; ++k) to[k] = from[k];
        return;
    }
    for (size_t k = 0; k < count; k += kBlock) {
        const size_t at = k + kBlock <= limit ? k : limit - kBlock;  // the last block ends at the limit
        std::memcpy(to + at, from + at, kBlock);
    }
}

// Writes the UTF-8 bytes of a character U+0000..U+10FFFF (Utf8Length(rune)
// of them) at out.
inline void EncodeUtf8(Rune rune, int32_t size, uint8_t* out) {
    const uint32_t cp = static_cast<uint32_t>(rune);
    switch (size) {
        case 1: out[0] = static_cast<uint8_t>(cp); break;
        case 2:
            out[0] = static_cast<uint8_t>(0xC0u | (cp >> 6));
            out[1] = static_cast<uint8_t>(0x80u | (cp & 0x3Fu));
            break;
        case 3:
            out[0] = static_cast<uint8_t>(0xE0u | (cp >> 12));
            out[1] = static_cast<uint8_t>(0x80u | ((cp >> 6) & 0x3Fu));
            out[2] = static_cast<uint8_t>(0x80u | (cp & 0x3Fu));
            break;
        default:
            out[0] = static_cast<uint8_t>(0xF0u | ((cp >> 18) & 0x07u));
            out[1] = static_cast<uint8_t>(0x80u | ((cp >> 12) & 0x3Fu));
            out[2] = static_cast<uint8_t>(0x80u | ((cp >> 6) & 0x3Fu));
            out[3] = static_cast<uint8_t>(0x80u | (cp & 0x3Fu));
            break;
    }
}

template <int N>
struct FixedString {
    static_assert(N >= 4);
    static constexpr int32_t kSize = N;
    static constexpr int32_t kCapacity = N - 3;

    uint16_t utf8LengthInBytes;  // 0: byte length L
    uint8_t bytes[N - 2];        // 2: L bytes of text, then a zero byte

    // The byte length, read as at most the capacity.
    int32_t Length() const {
        return utf8LengthInBytes <= kCapacity ? static_cast<int32_t>(utf8LengthInBytes) : kCapacity;
    }

    // A working copy of `other`: its byte length (read as at most the
    // capacity) and that many text bytes. The bytes after the text are left
    // as they were, so only a copy whose tail is never read may be made so.
    void CopyTextOf(const FixedString& other) {
        if constexpr (N <= 128) {
            *this = other;  // a few vector moves: no cheaper by halves
        } else {
            utf8LengthInBytes = other.utf8LengthInBytes;
            CopyInBlocks(bytes, other.bytes, static_cast<size_t>(other.Length()), sizeof(bytes));
        }
    }

    // Length 0; the bytes stay as they were (for a working string whose tail
    // is never read).
    void ClearLength() { utf8LengthInBytes = 0; }

    // All N bytes zero (in 32-byte stores).
    void Clear() {
        if constexpr (N % 32 == 0) {
            auto* base = reinterpret_cast<uint8_t*>(this);
            for (int32_t k = 0; k < N; k += 32)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(base + k), _mm256_setzero_si256());
        } else {
            std::memset(static_cast<void*>(this), 0, sizeof(*this));
        }
    }

    // Whether every text byte is below 0x80, so that each byte is one
    // character. Reads the record in 32-byte blocks, never past its N bytes.
    bool IsAscii() const {
        const int32_t end = 2 + Length();  // record offset after the text
        if constexpr (N >= 32) {
            const auto* base = reinterpret_cast<const uint8_t*>(this);
            for (int32_t k = 0; k < end; k += 32) {
                const int32_t at = k + 32 <= N ? k : N - 32;  // the last block ends at N
                const uint32_t high = static_cast<uint32_t>(
                    _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + at))));
                const int32_t lo = (k > 2 ? k : 2) - at;       // text bytes of this block: [lo, hi)
                const int32_t hi = (end < at + 32 ? end : at + 32) - at;
                const uint32_t below = hi == 32 ? ~0u : (1u << hi) - 1u;
                if ((high & below & ~((1u << lo) - 1u)) != 0) return false;
            }
            return true;
        } else {
            for (int32_t i = 2; i < end; ++i)
                if (reinterpret_cast<const uint8_t*>(this)[i] >= 0x80u) return false;
            return true;
        }
    }

    // Decoding step at cursor i (0 <= i < Length()); ASCII is decoded inline.
    DecodedRune Read(int32_t i) const {
        if (bytes[i] < 0x80u) return {static_cast<Rune>(bytes[i]), 1};
        return Utf8ToUcs(bytes, Length(), i);
    }

    // Number of decoding steps over the whole text (its byte length when all
    // bytes are ASCII).
    int32_t CharCount() const { return IsAscii() ? Length() : DecodedCount(); }

    // Number of decoding steps, counted one step at a time.
    [[gnu::flatten]] int32_t DecodedCount() const {
        const int32_t length = Length();
        int32_t count = 0;
        for (int32_t i = 0; i < length; i += Read(i).size) ++count;
        return count;
    }

    // Appends a character if it fits; returns whether it did.
    bool Append(Rune rune) {
        const int32_t size = Utf8Length(rune);
        const int32_t length = Length();
        if (length + size > kCapacity) return false;
        EncodeUtf8(rune, size, bytes + length);
        utf8LengthInBytes = static_cast<uint16_t>(length + size);
        bytes[length + size] = 0;
        return true;
    }

    // Appends raw UTF-8 bytes as a whole, or nothing if they do not fit.
    bool AppendBytes(const uint8_t* source, int32_t count) {
        const int32_t length = Length();
        if (count < 0 || length + count > kCapacity) return false;
        for (int32_t k = 0; k < count; ++k) bytes[length + k] = source[k];
        utf8LengthInBytes = static_cast<uint16_t>(length + count);
        bytes[length + count] = 0;
        return true;
    }

    // Appends a whole fixed string, or nothing if it does not fit.
    template <int M>
    bool Append(const FixedString<M>& other) {
        return AppendBytes(other.bytes, other.Length());
    }
};

using FixedString32Bytes = FixedString<32>;
using FixedString64Bytes = FixedString<64>;
using FixedString128Bytes = FixedString<128>;
using FixedString512Bytes = FixedString<512>;
using FixedString4096Bytes = FixedString<4096>;
static_assert(sizeof(FixedString32Bytes) == 32 && sizeof(FixedString64Bytes) == 64 &&
              sizeof(FixedString128Bytes) == 128 && sizeof(FixedString512Bytes) == 512 &&
              sizeof(FixedString4096Bytes) == 4096);
static_assert(alignof(FixedString32Bytes) == 2 && offsetof(FixedString32Bytes, bytes) == 2);

}  // namespace Kovrel
