// FixedStringHelper.Interpolate through kovreltext's standalone entries
// Kovrel_FixedStringHelper_Interpolate_<N>, as the host's scripting side
// calls them.
//
// Each case is run twice: with ScrambleMode.None, where the result must be the
// expected text exactly and the generator untouched, and with
// ScrambleMode.Uppercase, where the expected text is followed by exactly the
// expected number of letters - checked against a reference generator that
// takes one draw per scramble character, fitting or not. Every call runs in a
// temporary scope that must be empty afterwards, with the result poisoned
// before the call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/FixedString.h"
#include "host/Random.h"
#include "refhost/ReferenceHost.h"
#include "testing/TextEntries.h"
#include "testing/TypedTestLists.h"

namespace {

using Kovrel::FixedString;
using Kovrel::FixedString64Bytes;

constexpr uint8_t kNone = 0;
constexpr uint8_t kUppercase = 1;
constexpr uint32_t kInitialState = 0x2545F491u;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

using testing_support::Interpolate;

// A string with all N bytes zero, then the given bytes (at most the capacity).
template <int N>
FixedString<N> Make(std::string_view text) {
    FixedString<N> s;
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    const size_t n = std::min(text.size(), static_cast<size_t>(N - 3));
    s.utf8LengthInBytes = static_cast<uint16_t>(n);
    std::memcpy(s.bytes, text.data(), n);
    return s;
}

template <int N>
std::string Text(const FixedString<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.bytes), std::min<size_t>(s.utf8LengthInBytes, N - 3));
}

// The generator, written out again: xorshift 13/17/5, NextInt(0, n) = high
// word of state x n, the state before the step.
uint32_t Step(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// `count` uppercase scramble letters from `state` as they land in a string
// holding `length` bytes of capacity `capacity` (letters that do not fit are
// dropped, each still costs its draw).
std::string UppercaseLetters(uint32_t& state, int count, size_t length, size_t capacity) {
    std::string letters;
    for (int k = 0; k < count; ++k) {
        const uint32_t u = state;
        state = Step(state);
        const char c = static_cast<char>('A' + static_cast<int>((static_cast<uint64_t>(u) * 26u) >> 32));
        if (length + letters.size() + 1 <= capacity) letters.push_back(c);
    }
    return letters;
}

struct CallResult {
    std::string text;
    uint32_t state = 0;
    bool tailZero = true;           // every byte after the text is zero
    int64_t tempLeft = 0;           // blocks the call left in its temporary scope
    int64_t tempLiveChange = 0;     // Stats(2).liveBlocks after - before, scope still open
    int64_t allocations = 0;        // MallocTracked calls made by the call
};

template <int N>
CallResult Call(const FixedString<N>& start, const FixedString<N>& end, float t, uint8_t mode, uint8_t richText,
                uint32_t state = kInitialState, const FixedString64Bytes& custom = Make<64>("")) {
    auto& host = refhost::Host::Instance();
    refhost::Host::TempScope scope;
    const int64_t liveBefore = host.Stats(2).liveBlocks;
    const int64_t allocationsBefore = host.TotalAllocations();

    FixedString<N> result;
    std::memset(static_cast<void*>(&result), 0xCD, sizeof(result));
    Kovrel::Random random{state};
    Interpolate<N>()(&start, &end, t, mode, richText, &random, &custom, &result);

    CallResult r;
    r.allocations = host.TotalAllocations() - allocationsBefore;
    r.tempLiveChange = host.Stats(2).liveBlocks - liveBefore;
    r.tempLeft = scope.Close();
    r.state = random.state;
    r.text = Text(result);
    const auto* raw = reinterpret_cast<const uint8_t*>(&result);
    for (size_t i = 2 + r.text.size(); i < sizeof(result); ++i) r.tailZero = r.tailZero && raw[i] == 0;
    return r;
}

// --- the case table ----------------------------------------------------------

struct Case {
    const char* name;
    const char* start;
    const char* end;
    float t;
    const char* expected;  // with ScrambleMode.None
    int scrambles;         // scramble characters with a mode set
};

const Case kCases[] = {
    {"reveal, 2.5 ties to 2", "", "Hello", 0.5f, "He", 3},
    {"whole end", "", "Hello", 1.0f, "Hello", 0},
    {"tags kept at t 0", "", "<b>Hello</b>", 0.0f, "<b></b>", 5},
    {"cut inside a tag pair", "", "<b>Hello</b>", 0.4f, "<b>He</b>", 3},
    {"whole tagged end", "", "<b>Hello</b>", 1.0f, "<b>Hello</b>", 0},
    {"pair open at the cut keeps its close", "", "a<b>bc</b>d", 0.5f, "a<b>b</b>", 2},
    {"tag after the stop point dropped", "", "Hi<br>", 1.0f, "Hi", 0},
    {"unclosed tag keeps the scan going", "", "<br>Hi<b>x</b>", 0.34f, "<br>H<b></b>", 2},
    {"closing tag without opening", "", "</x>abc</y>d", 0.25f, "</x>a</y>", 3},
    {"nested tags at the cut", "", "<b>ab<i>cd</i>ef</b>", 0.2f, "<b>a<i></i></b>", 5},
    {"open tag at the end is a tag here", "", "a < b", 1.0f, "a < b", 3},
    {"'>' outside a tag is text", "", "a > b", 0.4f, "a ", 3},
    {"characters, not bytes", "", "\xC3\xA9<i>\xC3\xBC</i>", 0.5f, "\xC3\xA9", 1},
    {"start shown at t 0", "Hello", "World", 0.0f, "Hello", 0},
    {"end over start", "Hello", "World", 0.4f, "Wollo", 0},
    {"end at t 1", "Hello", "World", 1.0f, "World", 0},
    {"both tagged, t 0", "<i>abc</i>", "<b>xyz</b>", 0.0f, "<b></b><i>abc</i>", 0},
    {"both tagged, 1.5 ties to 2", "<i>abc</i>", "<b>xyz</b>", 0.5f, "<b>xy</b><i>c</i>", 0},
    {"both tagged, start tags stay empty", "<i>abc</i>", "<b>xyz</b>", 1.0f, "<b>xyz</b><i></i>", 0},
    {"shorter end", "abcd", "XY", 0.5f, "XYcd", 0},
    {"empty end, rest of start", "Hello", "", 0.6f, "lo", 3},
    {"empty end, nothing filled", "Hello", "", 1.0f, "", 5},
    {"0.5 ties to 0", "", "ab", 0.25f, "", 2},
    {"negative t, -2.5 ties to -2", "", "Hello", -0.5f, "", 5},
    {"NaN t: tags only", "", "<b>Hello</b>", kNaN, "<b></b>", 5},
    {"NaN t: whole start", "abc", "<b>Hello</b>", kNaN, "<b></b>abc", 2},
    {"infinite t as out of range", "", "<b>Hello</b>", kInfinity, "<b></b>", 5},
    {"beyond the range of int32", "ab", "xyz", 1e10f, "ab", 1},
    {"no visible characters", "", "<b></b>", 0.5f, "<b></b>", 0},
    {"no visible characters, NaN", "", "<b></b>", kNaN, "<b></b>", 0},
    {"both empty", "", "", 0.5f, "", 0},
};

template <class T>
class InterpolateTest : public ::testing::Test {};
TYPED_TEST_SUITE(InterpolateTest, testing_support::StringCapacities, testing_support::CapacityNames);

// Runs one case both ways and checks the temporary memory of each call.
template <int N>
void ExpectCase(const std::string& name, const FixedString<N>& start, const FixedString<N>& end, float t,
                const std::string& expected, int scrambles) {
    SCOPED_TRACE(name);
    const CallResult plain = Call<N>(start, end, t, kNone, 1);
    EXPECT_EQ(plain.text, expected);
    EXPECT_EQ(plain.state, kInitialState) << "ScrambleMode.None draws nothing";
    EXPECT_TRUE(plain.tailZero);
    EXPECT_EQ(plain.tempLeft, 0);
    EXPECT_EQ(plain.tempLiveChange, 0);
    EXPECT_GT(plain.allocations, 0) << "rich text parses into temporary lists";

    const CallResult scrambled = Call<N>(start, end, t, kUppercase, 1);
    uint32_t state = kInitialState;
    const std::string letters = UppercaseLetters(state, scrambles, expected.size(), N - 3);
    EXPECT_EQ(scrambled.text, expected + letters);
    EXPECT_EQ(scrambled.state, state) << "one draw per scramble character";
    EXPECT_TRUE(scrambled.tailZero);
    EXPECT_EQ(scrambled.tempLeft, 0);
    EXPECT_EQ(scrambled.tempLiveChange, 0);
}

TYPED_TEST(InterpolateTest, RichTextCases) {
    constexpr int N = TypeParam::value;
    for (const Case& c : kCases) ExpectCase<N>(c.name, Make<N>(c.start), Make<N>(c.end), c.t, c.expected, c.scrambles);
}

// A start slice that does not fit behind the end slice is dropped whole, and
// the scramble count still subtracts it.
TYPED_TEST(InterpolateTest, StartSliceThatDoesNotFitIsDroppedWhole) {
    constexpr int N = TypeParam::value;
    const auto start = Make<N>("<color=red>abcdef</color>");  // 25 bytes
    const auto end = Make<N>("<b>ABCDEF</b>");
    // end slice '<b>ABC</b>' (10 bytes) + start slice '<color=red>def</color>' (22) > 29
    const std::string expected = N == 32 ? "<b>ABC</b>" : "<b>ABC</b><color=red>def</color>";
    ExpectCase<N>("start slice", start, end, 0.5f, expected, 0);
}

// Characters in range count towards the slice's length whether they fit or
// not: malformed bytes grow to U+FFFD (3 bytes each) when parsed, so the
// symbols hold more than the source did.
TYPED_TEST(InterpolateTest, CharactersThatDoNotFitStillCount) {
    constexpr int N = TypeParam::value;
    const std::string bad(9, '\xFF');
    const auto end = Make<N>(bad + "<b>" + bad + "</b>");  // 25 bytes, 18 visible
    std::string replacement;
    for (int k = 0; k < 9; ++k) replacement += "\xEF\xBF\xBD";
    // 32: nine U+FFFD fill 27 of 29 bytes; the tags and the other nine are dropped.
    const std::string expected = N == 32 ? replacement : replacement + "<b>" + replacement + "</b>";
    ExpectCase<N>("overflowing slice", Make<N>(""), end, 1.0f, expected, 0);
}

// Long symbol lists (well beyond the initial 32 symbols) stay whole and free.
TYPED_TEST(InterpolateTest, ManyTagPairs) {
    constexpr int N = TypeParam::value;
    const int pairs = (N - 3) / 9;  // '<b>ab</b>' is 9 bytes, 2 visible
    std::string end;
    for (int k = 0; k < pairs; ++k) end += "<b>ab</b>";
    // max = 2 x pairs, e = pairs: every pair before the cut whole, the pair cut
    // in the middle with its closing tag.
    std::string expected;
    for (int k = 0; k < pairs / 2; ++k) expected += "<b>ab</b>";
    if (pairs % 2 != 0) expected += "<b>a</b>";
    ExpectCase<N>("pairs", Make<N>(""), Make<N>(end), 0.5f, expected, pairs);
}

// Only bit 0 of the entry's richTextEnabled byte counts; without rich text
// '<' and '>' are ordinary characters and nothing is allocated.
TYPED_TEST(InterpolateTest, RichTextByteBitZero) {
    constexpr int N = TypeParam::value;
    const auto start = Make<N>("");
    const auto end = Make<N>("<b>Hi</b>");
    for (const uint8_t byte : {uint8_t{0}, uint8_t{2}, uint8_t{0xFE}}) {
        SCOPED_TRACE(static_cast<int>(byte));
        const CallResult r = Call<N>(start, end, 0.5f, kUppercase, byte);  // max 9, d 4 (4.5 ties to 4)
        uint32_t state = kInitialState;
        EXPECT_EQ(r.text, "<b>H" + UppercaseLetters(state, 5, 4, N - 3));
        EXPECT_EQ(r.state, state);
        EXPECT_EQ(r.allocations, 0);
    }
    for (const uint8_t byte : {uint8_t{1}, uint8_t{3}, uint8_t{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(byte));
        const CallResult r = Call<N>(start, end, 0.5f, kNone, byte);  // max 2, e 1
        EXPECT_EQ(r.text, "<b>H</b>");
        EXPECT_GT(r.allocations, 0);
        EXPECT_EQ(r.tempLeft, 0);
    }
}

// The result may be the start or the end string itself, on both paths.
TYPED_TEST(InterpolateTest, ResultMayBeStartOrEnd) {
    constexpr int N = TypeParam::value;
    const auto start = Make<N>("<i>abcd</i>");
    const auto end = Make<N>("<b>WXYZ</b>");
    const auto custom = Make<64>("");
    for (const uint8_t richText : {uint8_t{0}, uint8_t{1}}) {
        for (const float t : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(std::to_string(richText) + " " + std::to_string(t));
            const CallResult separate = Call<N>(start, end, t, kUppercase, richText);

            refhost::Host::TempScope scope;
            FixedString<N> a = start;
            FixedString<N> b = end;
            Kovrel::Random random{kInitialState};
            Interpolate<N>()(&a, &b, t, kUppercase, richText, &random, &custom, &a);
            EXPECT_EQ(Text(a), separate.text) << "result is start";
            EXPECT_EQ(random.state, separate.state);

            a = start;
            random.state = kInitialState;
            Interpolate<N>()(&a, &b, t, kUppercase, richText, &random, &custom, &b);
            EXPECT_EQ(Text(b), separate.text) << "result is end";
            EXPECT_EQ(random.state, separate.state);
            EXPECT_EQ(scope.Close(), 0);
        }
    }
}

// Whatever the host hands over - length fields beyond the capacity, malformed
// UTF-8, any mode byte, any t - the result is a valid string of the capacity
// with nothing after its text, and no temporary memory is left behind.
TYPED_TEST(InterpolateTest, ArbitraryInputsGiveValidStrings) {
    constexpr int N = TypeParam::value;
    uint32_t seed = 0x9E3779B9u;
    const auto next = [&seed] { return seed = Step(seed); };
    const float ts[] = {0.0f, 0.3f, 0.5f, 1.0f, -0.7f, 2.5f, kNaN, kInfinity, -kInfinity};
    const int iterations = N == 4096 ? 40 : 200;
    for (int k = 0; k < iterations; ++k) {
        FixedString<N> start;
        FixedString<N> end;
        FixedString64Bytes custom;
        auto fill = [&](auto& s, uint32_t choice) {
            auto* raw = reinterpret_cast<uint8_t*>(&s);
            for (size_t i = 0; i < sizeof(s); ++i) {
                // Mostly markup and text, some bytes of any value.
                static const char kAlphabet[] = "<>/ab\xC3\xA9\xFF\x80";
                const uint32_t r = next();
                raw[i] = (r & 7u) == 0 ? static_cast<uint8_t>(r >> 8) : static_cast<uint8_t>(kAlphabet[(r >> 8) % 10]);
            }
            s.utf8LengthInBytes = (choice & 3u) == 0 ? 0xFFFFu : static_cast<uint16_t>(choice % sizeof(s));
        };
        fill(start, next());
        fill(end, next());
        fill(custom, next());
        const float t = ts[next() % 9];
        const uint8_t mode = static_cast<uint8_t>(next() % 8);
        const uint8_t richText = static_cast<uint8_t>(next());

        refhost::Host::TempScope scope;
        FixedString<N> result;
        std::memset(static_cast<void*>(&result), 0xCD, sizeof(result));
        Kovrel::Random random{next() | 1u};
        Interpolate<N>()(&start, &end, t, mode, richText, &random, &custom, &result);
        ASSERT_LE(result.utf8LengthInBytes, N - 3) << k;
        const auto* raw = reinterpret_cast<const uint8_t*>(&result);
        for (size_t i = 2 + result.utf8LengthInBytes; i < sizeof(result); ++i) ASSERT_EQ(raw[i], 0) << k << " " << i;
        ASSERT_EQ(scope.Close(), 0) << k;
    }
}

}  // namespace
