// Fixed-capacity strings: UTF-8 decoding, character counts and appends, seen
// through kovreltext's Kovrel_FixedStringHelper_GetUtf8CharCount_<N> and the
// plain fill of Kovrel_FixedStringHelper_Interpolate_<N> (rich text off, t 1:
// the result is the end text re-encoded character by character, so every
// U+FFFD a decoding step produced shows as EF BF BD).
//
// The reference decoder here works by round trip: at each cursor it tries the
// lengths 1 to 4, assembles the payload bits the length implies and accepts
// the length whose shortest encoding reproduces the bytes exactly (surrogates
// included); otherwise the byte is U+FFFD.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/FixedString.h"
#include "host/Random.h"
#include "refhost/ReferenceHost.h"
#include "testing/TextEntries.h"
#include "testing/TypedTestLists.h"

namespace {

using Kovrel::FixedString;
using Kovrel::FixedString64Bytes;
using Kovrel::Random;

using testing_support::CharCount;
using testing_support::Interpolate;
using testing_support::Make;

// --- reference ------------------------------------------------------------------

std::string Encode(uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::vector<uint32_t> ReferenceDecode(const std::string& bytes) {
    static constexpr uint8_t kLeadPayload[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::vector<uint32_t> runes;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t used = 0;
        for (size_t n = 1; n <= 4 && used == 0; ++n) {
            if (i + n > bytes.size()) break;
            uint32_t cp = static_cast<uint8_t>(bytes[i]) & kLeadPayload[n];
            for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
            if (cp <= 0x10FFFF && Encode(cp) == bytes.substr(i, n)) {
                runes.push_back(cp);
                used = n;
            }
        }
        if (used == 0) {
            runes.push_back(0xFFFD);
            used = 1;
        }
        i += used;
    }
    return runes;
}

// What the plain fill writes for these runes: each appended if it fits.
std::string ReferenceReencode(const std::vector<uint32_t>& runes, size_t capacity) {
    std::string out;
    for (uint32_t r : runes) {
        const std::string e = Encode(r);
        if (out.size() + e.size() <= capacity) out += e;
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The end text shown whole (t 1, no scramble): its characters re-encoded.
template <int N>
std::string Reencoded(const std::string& bytes) {
    const FixedString<N> start = Make<N>("");
    const FixedString<N> end = Make<N>(bytes);
    const FixedString64Bytes custom = Make<64>("");
    FixedString<N> result;
    std::memset(&result, 0xCD, sizeof(result));
    Random random{1};
    Interpolate<N>()(&start, &end, 1.0f, 0, 0, &random, &custom, &result);
    return std::string(reinterpret_cast<const char*>(result.bytes), result.utf8LengthInBytes);
}

// Checks count and re-encoding of one byte pattern against the reference;
// reports the first mismatches only.
template <int N>
bool ExpectDecodesLikeReference(const std::string& bytes) {
    static int reported = 0;
    const std::vector<uint32_t> runes = ReferenceDecode(bytes);
    const FixedString<N> s = Make<N>(bytes);
    const int32_t count = CharCount<N>()(&s);
    const std::string shown = Reencoded<N>(bytes);
    const std::string expected = ReferenceReencode(runes, FixedString<N>::kCapacity);
    if (count == static_cast<int32_t>(runes.size()) && shown == expected) return true;
    if (++reported <= 20) {
        ADD_FAILURE() << "bytes " << Hex(bytes) << ": count " << count << " (expected " << runes.size()
                      << "), shown " << Hex(shown) << " (expected " << Hex(expected) << ")";
    }
    return false;
}


template <class T>
class FixedStringTest : public ::testing::Test {};
TYPED_TEST_SUITE(FixedStringTest, testing_support::StringCapacities, testing_support::CapacityNames);

TYPED_TEST(FixedStringTest, DecodingCases) {
    constexpr int N = TypeParam::value;
    struct Case {
        const char* name;
        std::string bytes;
        int32_t count;
        std::string shown;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"empty", "", 0, ""},
        {"ASCII", "Hello", 5, "Hello"},
        {"a sequence cut off by the end", "\xE2\x82", 2, fffd + fffd},
        {"cut off after a character", "a\xE2\x82", 3, "a" + fffd + fffd},
        {"complete three-byte", "\xE2\x82\xAC", 1, "\xE2\x82\xAC"},
        {"two-, three-, four-byte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"overlong two-byte", "\xC0\xAF", 2, fffd + fffd},
        {"overlong three-byte", "\xE0\x80\xAF", 3, fffd + fffd + fffd},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", 4, fffd + fffd + fffd + fffd},
        {"surrogate accepted", "\xED\xA0\x80", 1, "\xED\xA0\x80"},
        {"largest code point", "\xF4\x8F\xBF\xBF", 1, "\xF4\x8F\xBF\xBF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4, fffd + fffd + fffd + fffd},
        {"lead F5", "\xF5\x80\x80\x80", 4, fffd + fffd + fffd + fffd},
        {"lone continuation", "\x80z", 2, fffd + "z"},
        {"broken continuation resyncs", "\xE2\x28\xA1", 3, fffd + "(" + fffd},
        {"zero byte is a character", std::string("a\0b", 3), 3, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedString<N> s = Make<N>(c.bytes);
        EXPECT_EQ(CharCount<N>()(&s), c.count);
        EXPECT_EQ(Hex(Reencoded<N>(c.bytes)), Hex(c.shown));
    }
}

// A FixedString32Bytes holding 28 bytes: a two-byte character is not
// appended, a one-byte character after it then is.
TEST(FixedString, CharacterThatDoesNotFitIsDroppedAndAShorterOneStillFits) {
    // Nine 0xFF become nine U+FFFD (27 bytes), 'a' makes 28, 'é' would make 30, 'b' makes 29.
    const std::string end = std::string(9, '\xFF') + "a\xC3\xA9" "b";
    std::string expected;
    for (int i = 0; i < 9; ++i) expected += "\xEF\xBF\xBD";
    expected += "ab";
    EXPECT_EQ(Hex(Reencoded<32>(end)), Hex(expected));
    // The same at every capacity where it all fits.
    EXPECT_EQ(Hex(Reencoded<64>(end)), Hex(expected.substr(0, 28) + "\xC3\xA9" "b"));
}

// Malformed and well-formed sequences against the reference: all 1- and
// 2-byte strings, and 3- and 4-byte strings over leads and a set of
// boundary bytes, alone and followed by 'z' (to see where decoding resumes).
TEST(FixedString, DecodingSweepMatchesReference) {
    const uint8_t boundary[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F,
                                0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xF4, 0xFF};
    int64_t patterns = 0;
    int64_t mismatches = 0;
    const auto check = [&](const std::string& bytes) {
        for (const std::string& b : {bytes, bytes + "z"}) {
            ++patterns;
            if (!ExpectDecodesLikeReference<32>(b)) ++mismatches;
        }
    };
    for (int a = 0; a < 256; ++a) check(std::string(1, static_cast<char>(a)));
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
    for (int a = 0x80; a < 0x100; ++a)
        for (uint8_t b : boundary)
            for (uint8_t c : boundary) check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
    for (int a = 0xE0; a < 0x100; ++a)
        for (uint8_t b : boundary)
            for (uint8_t c : boundary)
                for (uint8_t d : boundary)
                    check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
    // Every three-byte lead with every second byte, third byte a continuation.
    for (int a = 0xE0; a < 0xF0; ++a)
        for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b), '\x80'});
    // Every four-byte lead with every second byte, then two continuations.
    for (int a = 0xF0; a < 0xF8; ++a)
        for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b), '\xBF', '\xBF'});
    EXPECT_EQ(mismatches, 0) << "of " << patterns << " patterns";
}

// Long texts of every capacity: counts over mixed sequences up to the capacity.
TYPED_TEST(FixedStringTest, CountsOverFullTexts) {
    constexpr int N = TypeParam::value;
    constexpr int C = FixedString<N>::kCapacity;
    const std::string unit = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\xE2\x82<b>";
    std::string text;
    while (text.size() < static_cast<size_t>(C)) text += unit;
    text.resize(C);  // cuts a sequence at the end where it falls
    const FixedString<N> s = Make<N>(text);
    EXPECT_EQ(CharCount<N>()(&s), static_cast<int32_t>(ReferenceDecode(text).size()));
}

// A length field beyond the capacity reads as the capacity. The string lies in
// a heap block of exactly N bytes, so a read beyond it shows under ASan.
TYPED_TEST(FixedStringTest, LengthFieldBeyondCapacityReadsAsCapacity) {
    constexpr int N = TypeParam::value;
    constexpr int C = FixedString<N>::kCapacity;
    std::string bytes(N - 2, 'x');
    // A three-byte sequence straddling the capacity: cut at C, it is two U+FFFD.
    bytes[C - 2] = '\xE2';
    bytes[C - 1] = '\x82';
    bytes[C] = '\xAC';
    for (size_t i = 0; i + 2 < static_cast<size_t>(C - 2); i += 7) bytes[i] = '\xC3', bytes[i + 1] = '\xA9';
    const int32_t expected = static_cast<int32_t>(ReferenceDecode(bytes.substr(0, C)).size());
    for (uint16_t lengthField : {static_cast<uint16_t>(C + 1), static_cast<uint16_t>(C + 2),
                                 static_cast<uint16_t>(0x8000), static_cast<uint16_t>(0xFFFF)}) {
        SCOPED_TRACE("length field " + std::to_string(lengthField));
        std::unique_ptr<uint8_t[]> raw(new uint8_t[N]);
        std::memcpy(raw.get(), &lengthField, 2);
        std::memcpy(raw.get() + 2, bytes.data(), bytes.size());
        EXPECT_EQ(CharCount<N>()(reinterpret_cast<const FixedString<N>*>(raw.get())), expected);
    }
    // At the capacity itself the length is valid and the same.
    const FixedString<N> valid = Make<N>(bytes.substr(0, C));
    EXPECT_EQ(CharCount<N>()(&valid), expected);
}

}  // namespace
