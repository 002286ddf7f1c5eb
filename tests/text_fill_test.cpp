// Plain text fill and scramble characters through kovreltext's
// Kovrel_FixedStringHelper_Interpolate_<N> with rich text off (which runs the
// plain fill and nothing else): reveal positions and their rounding, negative,
// huge and NaN progress, scramble counts and modes, the custom set, the
// generator's advanced state, aliasing of result and inputs, and strings whose
// length field lies beyond the capacity.
//
// Expected scramble characters come from a reference xorshift generator in
// this file: index = high word of (state before the step) x table length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

using testing_support::Interpolate;
using testing_support::Make;
using testing_support::TextOf;

// Every byte after the text of a result is zero (it was reset to all zeros).
template <int N>
bool TailIsZero(const FixedString<N>& s) {
    for (size_t i = s.utf8LengthInBytes; i < sizeof(s.bytes); ++i)
        if (s.bytes[i] != 0) return false;
    return true;
}

// --- reference generator and scramble sets --------------------------------------

struct ReferenceGenerator {
    uint32_t state;
    uint32_t Draw() {
        const uint32_t u = state;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return u;
    }
    uint32_t Index(uint32_t n) { return static_cast<uint32_t>((uint64_t{Draw()} * n) >> 32); }
};

const char* const kTables[] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz",
    "0123456789",
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
};

// Splits a scramble set into its characters; a byte that does not begin a
// well-formed sequence is U+FFFD (the sets here hold no overlong forms).
std::vector<std::string> Characters(const std::string& utf8) {
    std::vector<std::string> out;
    const auto continuation = [&](size_t i) { return i < utf8.size() && (static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80; };
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        size_t n = 0;
        if (b < 0x80) n = 1;
        else if (b >= 0xC2 && b <= 0xDF && continuation(i + 1)) n = 2;
        else if (b >= 0xE0 && b <= 0xEF && continuation(i + 1) && continuation(i + 2)) n = 3;
        else if (b >= 0xF0 && b <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) n = 4;
        out.push_back(n == 0 ? std::string("\xEF\xBF\xBD") : utf8.substr(i, n));
        i += n == 0 ? 1 : n;
    }
    return out;
}

// `count` scramble characters of `mode` appended to `text` within capacity
// `capacity` bytes (each one that does not fit dropped); the generator
// advances by one draw per character for modes 1 to 5.
std::string AppendScramble(std::string text, size_t capacity, uint8_t mode, const std::string& custom, int64_t count,
                           ReferenceGenerator& g) {
    if (mode == 0) return text;
    if (g.state == 0) g.state = Random::kInitState;
    const std::vector<std::string> set = Characters(custom);
    const std::string table = mode >= 1 && mode <= 4 ? kTables[mode - 1] : "";
    for (int64_t k = 0; k < count; ++k) {
        std::string c;
        if (mode >= 1 && mode <= 4) {
            c = table.substr(g.Index(static_cast<uint32_t>(table.size())), 1);
        } else if (mode == 5) {
            const uint32_t i = g.Index(static_cast<uint32_t>(set.size()));
            c = set.empty() ? std::string(1, '\0') : set[i];
        } else {
            c = std::string(1, '\0');
        }
        if (text.size() + c.size() <= capacity) text += c;
    }
    return text;
}

struct FillOutcome {
    std::string text;
    uint32_t state;
};

template <int N>
FillOutcome RunFill(const std::string& start, const std::string& end, float t, uint8_t mode, uint32_t state,
                    const std::string& custom = "") {
    const FixedString<N> s = Make<N>(start);
    const FixedString<N> e = Make<N>(end);
    const FixedString64Bytes c = Make<64>(custom);
    FixedString<N> result;
    std::memset(&result, 0xCD, sizeof(result));  // poison: a reset writes all N bytes
    Random random{state};
    Interpolate<N>()(&s, &e, t, mode, /*richTextEnabled*/ 0, &random, &c, &result);
    EXPECT_LE(result.utf8LengthInBytes, FixedString<N>::kCapacity);
    EXPECT_TRUE(TailIsZero(result)) << "result not reset to zeros beyond its text";
    return {TextOf(result), random.state};
}


template <class T>
class TextFillTest : public ::testing::Test {};
TYPED_TEST_SUITE(TextFillTest, testing_support::StringCapacities, testing_support::CapacityNames);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kSeedState = 0x2545F491u;

struct FillCase {
    const char* name;
    std::string start, end;
    float t;
    uint8_t mode;
    std::string custom;
    std::string expectedText;  // before the scramble characters
    int64_t scrambleCount;     // characters requested (draws for modes 1 to 5)
};

const std::vector<FillCase>& FillCases() {
    static const std::vector<FillCase> cases = {
        {"empty start, d 2 of 5", "", "Hello", 0.4f, 0, "", "He", 0},
        {"empty start, Uppercase", "", "Hello", 0.4f, 1, "", "He", 3},
        {"tie 2.5 goes to 2", "", "Hello", 0.5f, 0, "", "He", 0},
        {"tie 1.5 goes to 2", "", "abc", 0.5f, 0, "", "ab", 0},
        {"tie 3.5 goes to 4", "abcd", "WXYZ", 0.875f, 0, "", "WXYZ", 0},
        {"tie 2.5 of 4 goes to 2", "abcd", "WXYZ", 0.625f, 0, "", "WXcd", 0},
        {"shorter end", "abcdef", "XY", 0.5f, 0, "", "XYdef", 0},
        {"shorter end, Numerals", "abcdef", "XY", 0.5f, 3, "", "XYdef", 3},
        {"end ran out below d", "abcdef", "XY", 1.0f, 1, "", "XY", 0},
        {"start ran out at and above d", "ab", "WXYZ", 0.25f, 2, "", "Wb", 3},
        {"t 0, Lowercase", "Hello", "World", 0.0f, 2, "", "Hello", 5},
        {"t 1, Lowercase", "Hello", "World", 1.0f, 2, "", "World", 0},
        {"t -0.4: d -1", "abc", "XYZ", -0.4f, 1, "", "abc", 4},
        {"t 1.6: d 5, no scramble", "abc", "XYZ", 1.6f, 1, "", "XYZ", 0},
        {"t -0.5 of 5: d -2 (tie to even)", "", "Hello", -0.5f, 1, "", "", 7},
        {"t -0.3 of 5: d -2 (-1.5 to even)", "", "Hello", -0.3f, 4, "", "", 7},
        {"t NaN: start, no scramble", "abc", "XYZ", kNaN, 1, "", "abc", 0},
        {"t +inf: start, no scramble", "abc", "XYZ", kInf, 1, "", "abc", 0},
        {"t -inf: start, no scramble", "abc", "XYZ", -kInf, 1, "", "abc", 0},
        {"product beyond 2^31: start", "abc", "XYZ", 1e10f, 1, "", "abc", 0},
        {"product below -2^31: start", "abc", "XYZ", -1e10f, 1, "", "abc", 0},
        {"empty start and end", "", "", 0.5f, 1, "", "", 0},
        {"All", "", "abcd", 0.0f, 4, "", "", 4},
        {"mode 6: zero bytes", "", "abc", 0.0f, 6, "", std::string(3, '\0'), 0},
        {"mode 9: zero bytes", "", "abc", 0.0f, 9, "", std::string(3, '\0'), 0},
        {"mode 255: zero bytes", "", "ab", 0.0f, 255, "", std::string(2, '\0'), 0},
        {"Custom, empty set", "", "ab", 0.0f, 5, "", "", 2},
        {"Custom, two-byte set", "", "abc", 0.0f, 5, "\xCE\xB1\xCE\xB2\xCE\xB3", "", 3},
        {"Custom, mixed set", "x", "abcd", 0.5f, 5, "a\xE2\x82\xAC\xF0\x9F\x98\x80", "ab", 2},
        {"Custom, invalid byte in set", "", "abcd", 0.0f, 5, "a\xFF", "", 4},
        {"multi-byte texts", "\xC3\xA9\xC3\xA8", "\xE2\x82\xAC\xF0\x9F\x98\x80", 0.5f, 1, "", "\xE2\x82\xAC\xC3\xA8", 1},
    };
    return cases;
}

TYPED_TEST(TextFillTest, Cases) {
    constexpr int N = TypeParam::value;
    for (const FillCase& c : FillCases()) {
        SCOPED_TRACE(c.name);
        ReferenceGenerator g{kSeedState};
        // Modes 6 and up draw nothing; the zero bytes are already in expectedText.
        const bool draws = c.mode >= 1 && c.mode <= 5;
        const std::string expected =
            draws ? AppendScramble(c.expectedText, FixedString<N>::kCapacity, c.mode, c.custom, c.scrambleCount, g)
                  : c.expectedText;
        const FillOutcome out = RunFill<N>(c.start, c.end, c.t, c.mode, kSeedState, c.custom);
        EXPECT_EQ(out.text, expected);
        EXPECT_EQ(out.state, g.state) << "draws made differ from " << c.scrambleCount;
    }
}

TEST(TextFill, CustomScrambleCharactersComeFromTheSet) {
    const std::string set = "\xCE\xB1\xCE\xB2\xCE\xB3";  // 'αβγ'
    const FillOutcome out = RunFill<128>("", std::string(40, 'x'), 0.0f, 5, 0x9E3779B9u, set);
    ASSERT_EQ(out.text.size(), 80u);
    int seen[3] = {};
    for (size_t i = 0; i < out.text.size(); i += 2) {
        const std::string c = out.text.substr(i, 2);
        const size_t k = set.find(c);
        ASSERT_TRUE(k == 0 || k == 2 || k == 4) << "not from the set at " << i;
        ++seen[k / 2];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

// Every scramble character draws, whether or not it fits.
TEST(TextFill, CharactersThatDoNotFitStillDraw) {
    struct Case {
        const char* name;
        std::string start;
        uint8_t mode;
        std::string custom;
        std::string expected;
        int64_t draws;
    };
    const std::string set = "\xCE\xB1\xCE\xB2\xCE\xB3";
    const std::string s28(28, 's');
    const std::string s27(27, 's');
    const Case cases[] = {
        // t 0 and an empty end: the start (28 bytes) and 28 scramble characters requested.
        {"two-byte set into 28 of 29 bytes", s28, 5, set, s28, 28},
        {"Uppercase into 27 of 29 bytes", s27, 1, "", "", 27},
        {"mixed set: the one-byte character still fits", s27, 5, "\xCE\xB1" "b", "", 27},
        {"mode 7 into 27 of 29 bytes", s27, 7, "", s27 + std::string(2, '\0'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceGenerator g{kSeedState};
        const std::string expected =
            c.mode == 7 ? c.expected : AppendScramble(c.start, 29, c.mode, c.custom, c.draws, g);
        const FillOutcome out = RunFill<32>(c.start, "", 0.0f, c.mode, kSeedState, c.custom);
        EXPECT_EQ(out.text, expected);
        EXPECT_EQ(out.state, g.state);
        if (c.mode == 5 && c.custom == set) {
            EXPECT_EQ(out.text, s28);
        }
    }
}

// A progress far below 0 asks for millions of scramble characters: the text
// stops at the capacity, the generator has still made every draw.
TEST(TextFill, VeryNegativeProgressMakesEveryDraw) {
    struct Case {
        uint8_t mode;
        std::string custom;
    };
    const Case cases[] = {{1, ""}, {4, ""}, {5, "x\xCE\xB1\xF0\x9F\x98\x80"}, {5, "\xCE\xB1\xCE\xB2"}, {5, ""}, {8, ""}};
    const float t = -1.0e6f;  // max 3: d = -3000000, 3000003 characters
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " set '" + c.custom + "'");
        ReferenceGenerator g{kSeedState};
        std::string expected = "abc";
        if (c.mode <= 5) {
            expected = AppendScramble(expected, 29, c.mode, c.custom, 3000003, g);
        } else {
            expected += std::string(26, '\0');
        }
        const FillOutcome out = RunFill<32>("abc", "XYZ", t, c.mode, kSeedState, c.custom);
        EXPECT_EQ(out.text, expected);
        EXPECT_EQ(out.state, g.state);
    }
}

// Draws still owed once the text is full are made one by one up to a few
// hundred and in one jump beyond: the generator ends in the same state either
// side of that line.
TEST(TextFill, DrawsLeftOverWhenFullEndInTheSameState) {
    for (const int32_t leftOver : {1, 255, 256, 257, 4000}) {
        for (const uint8_t mode : {uint8_t{1}, uint8_t{5}}) {
            SCOPED_TRACE("left over " + std::to_string(leftOver) + ", mode " + std::to_string(mode));
            const std::string custom = mode == 5 ? "x\xCE\xB1" : "";
            const int32_t count = 26 + leftOver;           // 26 fill 'abc' up to 29 bytes
            const float t = static_cast<float>(3 - count) / 3.0f;  // max 3: d = 3 - count
            ReferenceGenerator g{kSeedState};
            const std::string expected = AppendScramble("abc", 29, mode, custom, count, g);
            const FillOutcome out = RunFill<32>("abc", "XYZ", t, mode, kSeedState, custom);
            EXPECT_EQ(out.text, expected);
            EXPECT_EQ(out.state, g.state);
        }
    }
}

// Close to the largest count (2100000003 characters): the call returns
// promptly with the first characters of the reference sequence.
TEST(TextFill, LargestScrambleCountsEndPromptly) {
    ReferenceGenerator g{kSeedState};
    const std::string expected = AppendScramble("abc", 29, 2, "", 26, g);
    const FillOutcome out = RunFill<32>("abc", "XYZ", -7.0e8f, 2, kSeedState);
    EXPECT_EQ(out.text, expected);
    EXPECT_NE(out.state, 0u);
}

TEST(TextFill, GeneratorInStateZero) {
    // Mode None leaves it alone, whatever the count.
    EXPECT_EQ(RunFill<64>("", "Hello", 0.0f, 0, 0).state, 0u);
    // Any other mode first re-initialises it, also with nothing to draw.
    const FillOutcome countZero = RunFill<64>("a", "b", 1.0f, 1, 0);
    EXPECT_EQ(countZero.text, "b");
    EXPECT_EQ(countZero.state, Random::kInitState);
    EXPECT_NE(Random::kInitState, 0u);
    EXPECT_EQ(RunFill<64>("", "", 0.5f, 1, 0).state, Random::kInitState);
    EXPECT_EQ(RunFill<64>("", "abc", 0.0f, 9, 0).state, Random::kInitState);  // no draw in mode 9
    // ... and then draws from the fixed state.
    ReferenceGenerator g{0};
    const std::string expected = AppendScramble("", 61, 1, "", 4, g);
    const FillOutcome drawn = RunFill<64>("", "abcd", 0.0f, 1, 0);
    EXPECT_EQ(drawn.text, expected);
    EXPECT_EQ(drawn.state, g.state);
}

TYPED_TEST(TextFillTest, ResultMayBeTheStartOrTheEnd) {
    constexpr int N = TypeParam::value;
    const FixedString64Bytes custom = Make<64>("");
    for (bool aliasStart : {true, false}) {
        SCOPED_TRACE(aliasStart ? "result is start" : "result is end");
        FixedString<N> start = Make<N>("Hello");
        FixedString<N> end = Make<N>("World");
        Random random{kSeedState};
        FixedString<N>* result = aliasStart ? &start : &end;
        Interpolate<N>()(&start, &end, 0.4f, 1, 0, &random, &custom, result);
        ReferenceGenerator g{kSeedState};
        EXPECT_EQ(TextOf(*result), AppendScramble("Wollo", FixedString<N>::kCapacity, 1, "", 3, g));
        EXPECT_EQ(random.state, g.state);
        EXPECT_TRUE(TailIsZero(*result));
    }
}

// Only bit 0 of richTextEnabled counts: 2 is plain text, tags are ordinary.
TEST(TextFill, RichTextFlagBitsAboveBitZeroAreIgnored) {
    const FixedString<64> start = Make<64>("");
    const FixedString<64> end = Make<64>("<b>Hi</b>");
    const FixedString64Bytes custom = Make<64>("");
    FixedString<64> result;
    Random random{kSeedState};
    Interpolate<64>()(&start, &end, 0.5f, 0, 2, &random, &custom, &result);
    EXPECT_EQ(TextOf(result), "<b>H");  // 9 characters, d = round(4.5) = 4
}

// Length fields beyond the capacity read as the capacity. Every string lies in
// a heap block of exactly its size, so a read or write beyond it shows under ASan.
TYPED_TEST(TextFillTest, LengthFieldsBeyondCapacityReadAsCapacity) {
    constexpr int N = TypeParam::value;
    constexpr int C = FixedString<N>::kCapacity;
    auto block = [](int size, char fill, uint16_t lengthField) {
        std::unique_ptr<uint8_t[]> raw(new uint8_t[size]);
        std::memset(raw.get(), fill, static_cast<size_t>(size));
        std::memcpy(raw.get(), &lengthField, 2);
        return raw;
    };
    for (uint16_t lengthField : {static_cast<uint16_t>(C + 1), static_cast<uint16_t>(0xFFFF)}) {
        SCOPED_TRACE("length field " + std::to_string(lengthField));
        auto start = block(N, 's', lengthField);
        auto end = block(N, 'e', lengthField);
        auto custom = block(64, 'c', 0xFFFF);
        auto result = block(N, '\xCD', 0xFFFF);
        Random random{kSeedState};
        Interpolate<N>()(reinterpret_cast<const FixedString<N>*>(start.get()),
                         reinterpret_cast<const FixedString<N>*>(end.get()), 0.5f, 5, 0, &random,
                         reinterpret_cast<const FixedString64Bytes*>(custom.get()),
                         reinterpret_cast<FixedString<N>*>(result.get()));
        const auto* r = reinterpret_cast<const FixedString<N>*>(result.get());
        // max C, d = round(C / 2): C/2 rounded end characters, then start characters.
        const int d = static_cast<int>(std::nearbyint(static_cast<float>(C) * 0.5f));
        EXPECT_EQ(TextOf(*r), std::string(d, 'e') + std::string(C - d, 's'));
        // The result was full: the C - d scramble characters drew, none fitted.
        ReferenceGenerator g{kSeedState};
        AppendScramble("", 0, 5, std::string(61, 'c'), C - d, g);
        EXPECT_EQ(random.state, g.state);
    }
}

}  // namespace
