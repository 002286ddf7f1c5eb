// The rich-text parser through kovreltext's standalone entries
// Kovrel_RichTextParser_GetSymbols_<N>: symbol types and texts, visible
// character counts, the list record and its growth, temporary memory, every
// allocator failure, and sources whose length field lies beyond the capacity.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Internal/RichTextSymbol.h"
#include "host/FixedString.h"
#include "host/HostFunctions.h"
#include "host/HostTypes.h"
#include "refhost/ReferenceHost.h"
#include "testing/TextEntries.h"
#include "testing/TypedTestLists.h"

namespace {

using Kovrel::FixedString;
using Kovrel::RichTextSymbol;
using Kovrel::UnsafeListHeader;
using refhost::Host;
using refhost::HostAbort;

// Compared with the Type byte stored in each symbol, so the values must match what the parser
// writes.
constexpr uint8_t kText = 0;
constexpr uint8_t kTagStart = 1;
constexpr uint8_t kTagEnd = 2;
// Allocator numbers as the host counts them. Blocks on 2 belong to a temporary scope, while blocks
// on 4 stay until someone frees them.
constexpr int32_t kTemp = 2;
constexpr int32_t kPersistent = 4;

using testing_support::GetSymbols;
using testing_support::HostFreeTracked;
using testing_support::Make;

std::string Repeat(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

struct ExpectedSymbol {
    uint8_t type;
    std::string text;
};

// charCount covers the characters of text symbols plus those of a tag still open at the end.
// "Hello <b>World</b>!" gives 6 + 5 + 1 = 12, and "a < b" gives 2 + 3 = 5.
struct ParseCase {
    const char* name;
    std::string source;
    std::vector<ExpectedSymbol> symbols;
    int32_t charCount;
};

// Every text fits the smallest capacity (29 bytes).
const std::vector<ParseCase>& ParseCases() {
    // An invalid byte comes out as the three bytes of U+FFFD and counts as one character. A slash
    // directly after '<' makes the symbol a closing tag, even when that '<' lies inside a tag
    // already open.
    static const std::vector<ParseCase> cases = {
        {"empty", "", {}, 0},
        {"text and tags", "Hello <b>World</b>!",
         {{kText, "Hello "}, {kTagStart, "<b>"}, {kText, "World"}, {kTagEnd, "</b>"}, {kText, "!"}}, 12},
        {"tags only, no empty text", "<a><b>", {{kTagStart, "<a>"}, {kTagStart, "<b>"}}, 0},
        {"'>' outside a tag", "a > b", {{kText, "a > b"}}, 5},
        {"tag open at the end counts", "a < b", {{kText, "a "}, {kTagStart, "< b"}}, 5},
        {"closing tag open at the end", "x</y", {{kText, "x"}, {kTagEnd, "</y"}}, 4},
        {"'/' without '<'", "/x", {{kText, "/x"}}, 2},
        {"'/' not right after '<'", "<b/>", {{kTagStart, "<b/>"}}, 0},
        {"'<' inside a tag", "<<>", {{kTagStart, "<<>"}}, 0},
        {"'</' inside a tag closes", "<a</b>", {{kTagEnd, "<a</b>"}}, 0},
        {"empty tag", "<>", {{kTagStart, "<>"}}, 0},
        {"empty closing tag", "</>", {{kTagEnd, "</>"}}, 0},
        {"characters not bytes", "\xC3\xA9<i>\xC3\xBC</i>",
         {{kText, "\xC3\xA9"}, {kTagStart, "<i>"}, {kText, "\xC3\xBC"}, {kTagEnd, "</i>"}}, 2},
        {"text after a closed tag", "<b>x</b>yz", {{kTagStart, "<b>"}, {kText, "x"}, {kTagEnd, "</b>"}, {kText, "yz"}}, 3},
        {"'>' right after '<' closes nothing else", "a<>b", {{kText, "a"}, {kTagStart, "<>"}, {kText, "b"}}, 2},
        {"'/' after '<' in text state", "</", {{kTagEnd, "</"}}, 2},
        {"lone '<'", "<", {{kTagStart, "<"}}, 1},
        {"four-byte characters", "\xF0\x9F\x98\x80<b>\xF0\x9F\x98\x81",
         {{kText, "\xF0\x9F\x98\x80"}, {kTagStart, "<b>"}, {kText, "\xF0\x9F\x98\x81"}}, 2},
        {"invalid byte inside a tag", "<\xFF>", {{kTagStart, "<\xEF\xBF\xBD>"}}, 0},
        {"invalid byte in text", "a\x80" "b", {{kText, "a\xEF\xBF\xBD" "b"}}, 3},
        {"U+0000 is an ordinary character", std::string("a\0<b>", 5), {{kText, std::string("a\0", 2)}, {kTagStart, "<b>"}}, 2},
    };
    return cases;
}

// Checks the list record and every byte of every symbol.
template <int N>
void ExpectSymbols(const UnsafeListHeader& list, const std::vector<ExpectedSymbol>& expected, int32_t capacity,
                   uint16_t allocatorIndex) {
    // A fatal check, because the loop below reads as many records as are expected. It ends this
    // helper alone; the calling test goes on.
    ASSERT_EQ(list.length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(list.capacity, capacity);
    EXPECT_EQ(list.allocatorIndex, allocatorIndex);
    EXPECT_EQ(list.allocatorVersion, 0);
    // Callers that fill the record with 0xCD first learn here that the padding was written too,
    // not just the named fields.
    EXPECT_EQ(list.padding, 0);
    ASSERT_NE(list.ptr, nullptr);
    const auto* symbols = static_cast<const RichTextSymbol<N>*>(list.ptr);
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("symbol " + std::to_string(k));
        const RichTextSymbol<N>& s = symbols[k];
        EXPECT_EQ(s.Type, expected[k].type);
        EXPECT_EQ(s.padding, 0);
        // Has to hold before the next check, which reads that many bytes from the symbol.
        ASSERT_EQ(s.Text.utf8LengthInBytes, expected[k].text.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Text.bytes), s.Text.utf8LengthInBytes), expected[k].text);
        // A zero byte after the text and zero bytes up to the end.
        for (size_t i = expected[k].text.size(); i < sizeof(s.Text.bytes); ++i) {
            if (s.Text.bytes[i] != 0) {
                ADD_FAILURE() << "byte " << i << " after the text is " << int(s.Text.bytes[i]);
                // One report per symbol is enough; otherwise a dirty tail would add a failure for
                // each of its bytes.
                break;
            }
        }
    }
}

// One call on Temp inside a temporary scope. The list is the only temporary
// block the call leaves (the text buffer is disposed before it returns).
template <int N>
void ParseOnTempAndCheck(const FixedString<N>& source, const std::vector<ExpectedSymbol>& expected,
                         int32_t expectedCount, int32_t expectedCapacity = 32) {
    Host& host = Host::Instance();
    // Taken before the scope opens, so the checks hold whatever other temporary blocks are alive.
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    const int64_t tempBytesBefore = host.Stats(kTemp).liveBytes;
    {
        Host::TempScope scope;
        UnsafeListHeader list;
        // A non-zero pattern makes any field the call forgets to write stand out, which a zeroed
        // record would hide.
        std::memset(&list, 0xCD, sizeof(list));
        int32_t count = static_cast<int32_t>(0xCDCDCDCD);
        GetSymbols<N>()(&source, kTemp, &list, &count);
        EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore + 1) << "the text buffer was not released";
        // A symbol takes N + 2 bytes: the string of N bytes, its type and one byte of padding. For
        // N = 128 and capacity 32 that is 32 * 130 = 4160 bytes.
        EXPECT_EQ(host.Stats(kTemp).liveBytes, tempBytesBefore + int64_t{expectedCapacity} * (N + 2));
        EXPECT_EQ(count, expectedCount);
        ExpectSymbols<N>(list, expected, expectedCapacity, kTemp);
        // Closing frees the list, so it has to come after the symbols were read. The result 1 is
        // the list itself.
        EXPECT_EQ(scope.Close(), 1);
    }
    EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
}

// An empty fixture: the tests get their string size from the type parameter and run once for each
// size in the suite.
template <class T>
class RichTextParserTest : public ::testing::Test {};

TYPED_TEST_SUITE(RichTextParserTest, testing_support::StringCapacities, testing_support::CapacityNames);

TYPED_TEST(RichTextParserTest, EdgeCases) {
    constexpr int N = TypeParam::value;
    for (const ParseCase& c : ParseCases()) {
        SCOPED_TRACE(c.name);
        ParseOnTempAndCheck<N>(Make<N>(c.source), c.symbols, c.charCount);
    }
}

TYPED_TEST(RichTextParserTest, TextFillingTheCapacity) {
    constexpr int N = TypeParam::value;
    // Three bytes less than N: for N = 32 the capacity is 29, so the text below is a tag of 3
    // bytes and 26 letters.
    constexpr int C = FixedString<N>::kCapacity;
    // C bytes: a tag of 3 bytes and C - 3 letters.
    const std::string letters(C - 3, 'q');
    ParseOnTempAndCheck<N>(Make<N>("<b>" + letters), {{kTagStart, "<b>"}, {kText, letters}}, C - 3);
}

// A length field beyond the capacity reads as the capacity. The source lies
// in a heap block of exactly N bytes, so any read beyond it shows under ASan.
TYPED_TEST(RichTextParserTest, LengthFieldBeyondCapacityReadsAsCapacity) {
    constexpr int N = TypeParam::value;
    constexpr int C = FixedString<N>::kCapacity;
    // Everything behind the two-byte length field, which is one byte more than the capacity. That
    // extra byte is what a parser that trusted the length field would read first.
    std::vector<uint8_t> pattern(N - 2);
    const char unit[] = "ab<c>d</e>\xC3\xA9<\xFF>f";
    // The unit is 16 bytes long without its terminator. For N = 32 the 29 valid bytes end on a '<'
    // and the byte after them is 0xFF, so reading one too many would change the last symbol.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(unit[i % (sizeof(unit) - 1)]);
    // The same first C bytes as a valid string give the expected records.
    const std::string firstC(reinterpret_cast<const char*>(pattern.data()), C);
    // One past the capacity, the size of the whole string, and the largest value the field can
    // hold, which would be -1 if read as a signed number.
    for (uint16_t lengthField : {static_cast<uint16_t>(C + 1), static_cast<uint16_t>(N), static_cast<uint16_t>(0xFFFF)}) {
        SCOPED_TRACE("length field " + std::to_string(lengthField));
        std::unique_ptr<uint8_t[]> raw(new uint8_t[N]);
        std::memcpy(raw.get() + 2, pattern.data(), pattern.size());
        std::memcpy(raw.get(), &lengthField, 2);
        const auto* bad = reinterpret_cast<const FixedString<N>*>(raw.get());
        const FixedString<N> good = Make<N>(firstC);

        Host::TempScope scope;
        UnsafeListHeader badList{}, goodList{};
        // Different starting values, so two counts that were never written can't pass as equal.
        int32_t badCount = -1, goodCount = -2;
        GetSymbols<N>()(bad, kTemp, &badList, &badCount);
        GetSymbols<N>()(&good, kTemp, &goodList, &goodCount);
        EXPECT_EQ(badCount, goodCount);
        ASSERT_EQ(badList.length, goodList.length);
        EXPECT_EQ(badList.capacity, goodList.capacity);
        // Compares whole records with their padding and unused tail, which works because the
        // parser zeroes both. The length check before it keeps the read inside both lists.
        EXPECT_EQ(std::memcmp(badList.ptr, goodList.ptr, sizeof(RichTextSymbol<N>) * badList.length), 0);
        // The parser must limit the length in its own copy and not correct it in the source.
        EXPECT_EQ(raw[0] | (raw[1] << 8), lengthField) << "the source was written";
    }
}

// The source is parsed from a copy: a list record placed over the source
// bytes does not disturb the parse.
TEST(RichTextParser, RecordsOverlappingTheSourceDoNotDisturbTheParse) {
    // The alignment is that of the list record, which is written over the start of the string.
    struct alignas(8) Overlay {
        FixedString<128> source;
    };
    Overlay overlay;
    overlay.source = Make<128>("<b>Hello</b> there, some text");
    auto* list = reinterpret_cast<UnsafeListHeader*>(&overlay);
    // Bytes 24 to 27 still lie in the source: the text has 29 bytes behind the 2-byte length and
    // so reaches byte 30. Writing the count early would damage characters not yet parsed.
    auto* count = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&overlay) + 24);
    Host::TempScope scope;
    GetSymbols<128>()(&overlay.source, kTemp, list, count);
    const UnsafeListHeader result = *list;
    const int32_t visible = *count;
    // "Hello" gives 5 and " there, some text" gives 17.
    EXPECT_EQ(visible, 22);
    ExpectSymbols<128>(result, {{kTagStart, "<b>"}, {kText, "Hello"}, {kTagEnd, "</b>"}, {kText, " there, some text"}},
                       32, kTemp);
}

// Sources of U+FFFD-producing bytes are the only ones that overflow a symbol.
TEST(RichTextParser, InvalidBytesAt32Bytes) {
    struct Case {
        int bytes;
        std::vector<ExpectedSymbol> symbols;
        int32_t count;
    };
    // Each 0xFF grows from one byte to three, so ten of them need 30 bytes. A symbol that doesn't
    // fit is emptied as a whole, not cut after the ninth character.
    const Case cases[] = {
        {9, {{kText, Repeat("\xEF\xBF\xBD", 9)}}, 9},  // 27 bytes fit in 29
        {10, {{kText, ""}}, 0},                         // 30 bytes do not: an empty text, counted as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes 0xFF");
        ParseOnTempAndCheck<32>(Make<32>(std::string(c.bytes, '\xFF')), c.symbols, c.count);
    }
    // An overflowing tag is added empty and is not counted; the text after it is.
    ParseOnTempAndCheck<32>(Make<32>("<" + std::string(10, '\xFF') + ">ab"), {{kTagStart, ""}, {kText, "ab"}}, 2);
    // An overflowing tag left open at the end is counted, as stored: 0.
    ParseOnTempAndCheck<32>(Make<32>("a<" + std::string(10, '\xFF')), {{kText, "a"}, {kTagStart, ""}}, 1);
}

TEST(RichTextParser, ListGrowsToTheNextPowerOfTwo) {
    // Exactly 32 symbols fill the first block and must not make it grow; the 33rd one does.
    std::vector<ExpectedSymbol> tags32(32, ExpectedSymbol{kTagStart, "<>"});
    ParseOnTempAndCheck<128>(Make<128>(Repeat("<>", 32)), tags32, 0, 32);
    std::vector<ExpectedSymbol> tags33(33, ExpectedSymbol{kTagStart, "<>"});
    ParseOnTempAndCheck<128>(Make<128>(Repeat("<>", 33)), tags33, 0, 64);
    // 65 symbols: 32 -> 64 -> 128.
    std::vector<ExpectedSymbol> mixed;
    std::string source;
    for (int i = 0; i < 65; ++i) {
        // Tags and letters alternate, because letters side by side would merge into one text
        // symbol. Of the 65 symbols 33 are tags and 32 are single letters, hence the count of 32.
        const bool tag = i % 2 == 0;
        mixed.push_back({tag ? kTagStart : kText, tag ? "<>" : "x"});
        source += tag ? "<>" : "x";
    }
    ParseOnTempAndCheck<512>(Make<512>(source), mixed, 32, 128);
}

TEST(RichTextParser, ListOnPersistentIsTheCallersToRelease) {
    Host& host = Host::Instance();
    const auto before = host.Stats(kPersistent);
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    const FixedString<128> source = Make<128>("Hello <b>World</b>!");
    UnsafeListHeader list;
    std::memset(&list, 0xCD, sizeof(list));
    int32_t count = -1;
    {
        Host::TempScope scope;
        GetSymbols<128>()(&source, kPersistent, &list, &count);
        // Nothing temporary may remain: the list lives on the other allocator and the text buffer
        // was already released.
        EXPECT_EQ(scope.Close(), 0) << "temporary memory left behind";
    }
    EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
    EXPECT_EQ(count, 12);
    // Read after the scope has closed, which shows that the list doesn't depend on it.
    ExpectSymbols<128>(list,
                       {{kText, "Hello "}, {kTagStart, "<b>"}, {kText, "World"}, {kTagEnd, "</b>"}, {kText, "!"}},
                       32, kPersistent);
    EXPECT_EQ(host.Stats(kPersistent).liveBlocks, before.liveBlocks + 1);
    EXPECT_EQ(host.Stats(kPersistent).liveBytes, before.liveBytes + 32 * 130);
    // The block must go back to the allocator it came from. Leaving it would disturb tests that
    // look at the persistent counters.
    HostFreeTracked(list.ptr, kPersistent);
    EXPECT_EQ(host.Stats(kPersistent).liveBlocks, before.liveBlocks);
}

// --- allocators ---------------------------------------------------------------

// A custom allocator for the table: records every call, can be told to fail.
struct TestAllocator {
    // ReturnError gives a non-zero result, while ReturnNull reports success but leaves the pointer
    // null. The caller has to treat both as a failed allocation.
    enum class Allocation { Succeed, ReturnError, ReturnNull };
    Allocation allocation = Allocation::Succeed;
    bool failFree = false;
    std::vector<Kovrel::AllocatorBlock> calls;  // as received (pointer of an allocation: as returned)
    // Blocks handed out and not yet freed. The allocator owns them until the end of its life.
    std::vector<void*> live;

    static int32_t Function(void* state, Kovrel::AllocatorBlock* block) {
        auto* self = static_cast<TestAllocator*>(state);
        // One function serves both directions: a null pointer on entry asks for memory, any other
        // pointer is a block to free.
        if (block->pointer == nullptr) {
            int32_t result = 0;
            if (self->allocation == Allocation::ReturnError) {
                result = 7;
            } else if (self->allocation == Allocation::Succeed) {
                block->pointer = std::malloc(static_cast<size_t>(block->bytes));
                self->live.push_back(block->pointer);
            }
            // Recorded after the pointer is set, so the tests can compare the block a call
            // returned with a later free or with the list.
            self->calls.push_back(*block);
            return result;
        }
        self->calls.push_back(*block);
        // Fails before the block is touched, so it stays in live and can still be read by the
        // test.
        if (self->failFree) return 3;
        for (auto it = self->live.begin(); it != self->live.end(); ++it) {
            if (*it == block->pointer) {
                self->live.erase(it);
                std::free(block->pointer);
                return 0;
            }
        }
        ADD_FAILURE() << "free of a block the allocator never handed out";
        return 1;
    }
    // Frees whatever a test leaves, such as the finished list or both blocks after a failed
    // growth, so those tests need no cleanup of their own.
    ~TestAllocator() {
        for (void* p : live) std::free(p);
    }
};

// Keeps a table entry installed for one block of code. Declare it after the allocator it points
// to: destruction runs in reverse order, so the entry is gone before its state is.
class InstalledAllocator {
public:
    InstalledAllocator(uint16_t index, Kovrel::AllocatorFunction function, void* state, uint16_t version = 0)
        : index_(index) {
        Host::Instance().InstallAllocator(index, function, state, version);
    }
    ~InstalledAllocator() { Host::Instance().UninstallAllocator(index_); }

private:
    uint16_t index_;
};

// What remained after a call that should abort: the exception's texts, the caller's records as the
// call left them, and how many temporary blocks the scope had to free.
struct AbortResult {
    bool aborted = false;
    std::string typeName;
    std::string message;
    UnsafeListHeader list{};
    int32_t count = 0;
    int64_t tempLeftInScope = 0;
};

// One call inside its own temporary scope, records and count poisoned first.
template <int N>
AbortResult CallExpectingAbort(const FixedString<N>& source, int32_t allocator) {
    AbortResult r;
    std::memset(&r.list, 0xCD, sizeof(r.list));
    std::memset(&r.count, 0xCD, sizeof(r.count));
    Host::TempScope scope;
    try {
        // An abort leaves the call as a HostAbort. If none comes, aborted stays false and the
        // test's first check fails.
        GetSymbols<N>()(&source, allocator, &r.list, &r.count);
    } catch (const HostAbort& abort) {
        r.aborted = true;
        r.typeName = abort.typeName();
        r.message = abort.message();
    }
    // Taken after the exception was caught, so it counts what the aborted call didn't release
    // itself.
    r.tempLeftInScope = scope.Close();
    return r;
}

// True when neither the list record nor the count was written. It looks at single bytes, so a
// partly written record counts as touched.
bool IsPoisoned(const AbortResult& r) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r.list);
    for (size_t i = 0; i < sizeof(r.list); ++i)
        if (bytes[i] != 0xCD) return false;
    return r.count == static_cast<int32_t>(0xCDCDCDCD);
}

constexpr char kArgumentException[] = "System.ArgumentException";
constexpr char kNoneOrInvalid[] = "Allocator Unity.Collections.AllocatorManager.AllocatorHandle must not be None or Invalid";
constexpr char kNotValid[] = "allocator handle is not valid.";

TEST(RichTextParserAllocators, RefusedAllocatorsAbortBeforeAnythingIsWritten) {
    Host& host = Host::Instance();
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    struct Case {
        int32_t allocator;
        const char* typeName;
        const char* message;
    };
    // Two kinds of refusal. After the cut to 16 bits, 0 and 1 stand for no allocator; the others
    // are custom indices without a usable entry. 0x70001, for example, becomes 1.
    const Case cases[] = {
        {0, kArgumentException, kNoneOrInvalid},
        {1, kArgumentException, kNoneOrInvalid},
        {0x10000, kArgumentException, kNoneOrInvalid},     // index 0: only the low 16 bits name the allocator
        {0x70001, kArgumentException, kNoneOrInvalid},     // index 1
        {64, kArgumentException, kNotValid},               // a custom index with nothing installed
        {200, kArgumentException, kNotValid},
        {256, kArgumentException, kNotValid},              // beyond the table
        {0xFFFF, kArgumentException, kNotValid},
    };
    const FixedString<128> source = Make<128>("Hello <b>World</b>!");
    for (const Case& c : cases) {
        SCOPED_TRACE("allocator " + std::to_string(c.allocator));
        const AbortResult r = CallExpectingAbort<128>(source, c.allocator);
        ASSERT_TRUE(r.aborted);
        EXPECT_EQ(r.typeName, c.typeName);
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(IsPoisoned(r)) << "symbols or charCount written before the abort";
        EXPECT_EQ(r.tempLeftInScope, 0);
        EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
    }
}

TEST(RichTextParserAllocators, InstalledWithoutFunction) {
    // The entry counts as installed although its function is null, so the call passes the check
    // for a valid handle and fails with a different exception type.
    InstalledAllocator installed(70, nullptr, nullptr);
    const AbortResult r = CallExpectingAbort<128>(Make<128>("abc"), 70);
    ASSERT_TRUE(r.aborted);
    EXPECT_EQ(r.typeName, "System.NullReferenceException");
    EXPECT_EQ(r.message, "Object reference not set to an instance of an object");
    EXPECT_TRUE(IsPoisoned(r));
    EXPECT_EQ(r.tempLeftInScope, 0);
}

TEST(RichTextParserAllocators, CustomAllocatorThatFailsToAllocate) {
    for (auto mode : {TestAllocator::Allocation::ReturnError, TestAllocator::Allocation::ReturnNull}) {
        TestAllocator allocator;
        allocator.allocation = mode;
        InstalledAllocator installed(71, &TestAllocator::Function, &allocator);
        const AbortResult r = CallExpectingAbort<128>(Make<128>("abc"), 71);
        ASSERT_TRUE(r.aborted);
        EXPECT_EQ(r.typeName, kArgumentException);
        EXPECT_EQ(r.message, "failed to allocate");
        EXPECT_TRUE(IsPoisoned(r));
        EXPECT_EQ(r.tempLeftInScope, 0);
        // A single call: the parser neither tries again nor passes the failed block back to be
        // freed.
        ASSERT_EQ(allocator.calls.size(), 1u);
    }
}

TEST(RichTextParserAllocators, CustomAllocatorServesTheListAndItsGrowth) {
    // Declared before the installed entry and outliving the list, whose memory it releases when
    // the test ends.
    TestAllocator allocator;
    InstalledAllocator installed(72, &TestAllocator::Function, &allocator, /*version*/ 5);
    // The handle carries 3 above the index and the entry was installed with version 5, but the
    // list and the blocks must show version 0.
    const int32_t value = 0x30000 | 72;  // high bits are ignored: index 72, version 0
    // 33 tags are one more than the first block holds, so the list grows exactly once.
    const FixedString<128> source = Make<128>(Repeat("<>", 33));
    UnsafeListHeader list{};
    int32_t count = -1;
    {
        Host::TempScope scope;
        GetSymbols<128>()(&source, value, &list, &count);
        EXPECT_EQ(scope.Close(), 0);
    }
    EXPECT_EQ(count, 0);
    ExpectSymbols<128>(list, std::vector<ExpectedSymbol>(33, ExpectedSymbol{kTagStart, "<>"}), 64, 72);
    ASSERT_EQ(allocator.calls.size(), 3u);
    // Allocate room for 32, allocate room for 64, free the first block (bytes 0 marks a free).
    const Kovrel::AllocatorBlock& first = allocator.calls[0];
    const Kovrel::AllocatorBlock& second = allocator.calls[1];
    const Kovrel::AllocatorBlock& release = allocator.calls[2];
    // 32 symbols of 130 bytes make 4160; the second request for 64 doubles that to 8320.
    EXPECT_EQ(first.bytes, 32 * 130);
    EXPECT_EQ(first.alignment, 2);
    EXPECT_EQ(first.allocatorIndex, 72);
    EXPECT_EQ(first.allocatorVersion, 0);
    EXPECT_EQ(second.bytes, 64 * 130);
    EXPECT_EQ(second.allocatorIndex, 72);
    EXPECT_EQ(release.pointer, first.pointer);
    EXPECT_EQ(release.bytes, 0);
    EXPECT_EQ(release.allocatorIndex, 72);
    EXPECT_EQ(release.allocatorVersion, 0);
    // After growing, the caller's record must name the new block, since the first one has been
    // freed.
    EXPECT_EQ(list.ptr, second.pointer);
    ASSERT_EQ(allocator.live.size(), 1u);  // the list, now the caller's
}

TEST(RichTextParserAllocators, CustomAllocatorThatFailsToFreeOnGrowth) {
    Host& host = Host::Instance();
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    TestAllocator allocator;
    allocator.failFree = true;
    InstalledAllocator installed(73, &TestAllocator::Function, &allocator);
    // Growth allocates the new block, copies the symbols and then frees the old one, so refusing
    // the free stops the parse at the last of these steps.
    const AbortResult r = CallExpectingAbort<128>(Make<128>(Repeat("<>", 33)), 73);
    ASSERT_TRUE(r.aborted);
    EXPECT_EQ(r.typeName, kArgumentException);
    EXPECT_EQ(r.message, "failed to free");
    EXPECT_EQ(r.tempLeftInScope, 1) << "the text buffer is the host's to free after an abort";
    EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
    // The caller's record already names the new block, with the 32 symbols copied.
    ASSERT_EQ(allocator.calls.size(), 3u);
    EXPECT_EQ(r.list.ptr, allocator.calls[1].pointer);
    EXPECT_EQ(r.list.capacity, 64);
    // The 33rd symbol, which caused the growth, hasn't been added yet.
    EXPECT_EQ(r.list.length, 32);
    // The count was filled with 0xCD before the call, so 0 shows that the parser sets it at the
    // start, not just on success.
    EXPECT_EQ(r.count, 0);
}

// The host's own allocators failing: the list first, then the text buffer
// (after the list is in the caller's record, which can still release it).
TEST(RichTextParserAllocators, HostAllocatorReturnsNoMemory) {
    Host& host = Host::Instance();
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    const int64_t persistentBefore = host.Stats(kPersistent).liveBlocks;
    const FixedString<128> source = Make<128>("Hello <b>World</b>!");

    // Armed right before the call, because each tracked allocation counts. The first one a parse
    // makes is the list.
    host.FailAllocation(1);
    AbortResult r = CallExpectingAbort<128>(source, kPersistent);
    // Disarms the failure even if the call never reached it, so it can't hit a later test.
    host.FailAllocation(0);
    ASSERT_TRUE(r.aborted);
    EXPECT_EQ(r.typeName, kArgumentException);
    EXPECT_EQ(r.message, "failed to allocate");
    EXPECT_TRUE(IsPoisoned(r));

    // Now the list succeeds and the text buffer fails. The record is no longer poisoned: it holds
    // an empty list with room for 32 symbols.
    host.FailAllocation(2);
    r = CallExpectingAbort<128>(source, kPersistent);
    host.FailAllocation(0);
    ASSERT_TRUE(r.aborted);
    EXPECT_EQ(r.message, "failed to allocate");
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.list.length, 0);
    EXPECT_EQ(r.list.capacity, 32);
    // The abort doesn't take the list back. It stays alive on the persistent allocator until the
    // caller frees it through its record.
    EXPECT_EQ(host.Stats(kPersistent).liveBlocks, persistentBefore + 1);
    HostFreeTracked(r.list.ptr, kPersistent);
    EXPECT_EQ(host.Stats(kPersistent).liveBlocks, persistentBefore);
    EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
}

}  // namespace
