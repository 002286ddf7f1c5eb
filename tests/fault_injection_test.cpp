// Faults on the text path and in parallel runs, through the exported entries.
//
//   host allocations   every MallocTracked call that a successful call makes is
//                      made to fail in turn (Host::FailAllocation(k), k = 1 ..
//                      count): the call ends with "System.ArgumentException"
//                      "failed to allocate", allocates nothing after the
//                      failure, and once its temporary scope is closed no block
//                      is left beyond the list the caller was handed (which
//                      holds a prefix of the symbols of a successful call)
//   custom allocators  the same with an allocator installed in the table that
//                      fails its k-th allocation or its k-th free
//   one worker aborts  a large array on every worker with exactly one record
//                      that aborts: every other record is untouched or exactly
//                      the result of a run without the fault, never anything
//                      in between, and within each work-stealing range the
//                      records before the aborting one are advanced
//
// Sources are chosen so that the symbol list and the parser's text buffer
// both grow (tags beyond 32 symbols; malformed bytes, 3 bytes of U+FFFD each,
// beyond the buffer's N bytes), so every allocation site of the path fails once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Internal/RichTextSymbol.h"
#include "Runtime/MotionOptions.h"
#include "host/FixedString.h"
#include "host/HostFunctions.h"
#include "host/HostTypes.h"
#include "host/Random.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"
#include "testing/SplitMix64.h"
#include "testing/TestCurve.h"
#include "testing/TypedTestLists.h"
#include "testing/PublicEntries.h"
#include "testing/SeedFoldHash.h"

namespace {

using Kovrel::FixedString;
using Kovrel::FixedString64Bytes;
using Kovrel::MotionStatus;
using Kovrel::StringOptions;
using Kovrel::UnsafeListHeader;
using refhost::Host;
using refhost::HostAbort;
using testing_support::MakeCore;
using testing_support::SplitMix64;
using testing_support::TestCurve;
using testing_support::UpdateJobHarness;

constexpr int32_t kTemp = 2;
constexpr int32_t kPersistent = 4;
constexpr char kArgumentException[] = "System.ArgumentException";
constexpr char kFailedToAllocate[] = "failed to allocate";
constexpr char kFailedToFree[] = "failed to free";

// --- entries and small helpers ------------------------------------------------

template <int N>
using GetSymbolsFn = testing_support::GetSymbolsEntry<N>;

template <int N>
GetSymbolsFn<N> GetSymbols() {
    static const GetSymbolsFn<N> entry = refhost::Deliverable::Load("kovreltext")
                                             .Entry<GetSymbolsFn<N>>(("Kovrel_RichTextParser_GetSymbols_" +
                                                                      std::to_string(N)).c_str());
    return entry;
}

template <int N>
using InterpolateFn = testing_support::InterpolateEntry<N>;

template <int N>
InterpolateFn<N> Interpolate() {
    static const InterpolateFn<N> entry = refhost::Deliverable::Load("kovreltext")
                                              .Entry<InterpolateFn<N>>(("Kovrel_FixedStringHelper_Interpolate_" +
                                                                        std::to_string(N)).c_str());
    return entry;
}

void HostFree(void* memory, int32_t allocator) {
    auto freeTracked = reinterpret_cast<KovrelFreeTrackedFn>(Host::Resolve(KOVREL_HOST_FREE_TRACKED));
    freeTracked(memory, allocator);
}

template <class F>
std::optional<HostAbort> AbortOf(F&& f) {
    try {
        f();
    } catch (const HostAbort& abort) {
        return abort;
    }
    return std::nullopt;
}

// Arms the k-th MallocTracked call from now to fail; disarms on leaving.
class ArmedFailure {
public:
    explicit ArmedFailure(int64_t k) { Host::Instance().FailAllocation(k); }
    ~ArmedFailure() { Host::Instance().FailAllocation(0); }
    ArmedFailure(const ArmedFailure&) = delete;
    ArmedFailure& operator=(const ArmedFailure&) = delete;
};

std::string Repeat(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

// All N bytes zero, then the text (which must fit).
template <int N>
FixedString<N> Make(const std::string& text) {
    FixedString<N> s;
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    EXPECT_LE(text.size(), static_cast<size_t>(FixedString<N>::kCapacity));
    const size_t n = std::min(text.size(), static_cast<size_t>(FixedString<N>::kCapacity));
    s.utf8LengthInBytes = static_cast<uint16_t>(n);
    std::memcpy(s.bytes, text.data(), n);
    return s;
}

template <class T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
}

template <class T>
bool AllBytesAre(const T& value, uint8_t byte) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::all_of(p, p + sizeof(T), [byte](uint8_t b) { return b == byte; });
}

void PoisonList(UnsafeListHeader& list, int32_t& count) {
    std::memset(&list, 0xCD, sizeof(list));
    std::memset(&count, 0xCD, sizeof(count));
}

bool ListAndCountPoisoned(const UnsafeListHeader& list, int32_t count) {
    return AllBytesAre(list, 0xCD) && AllBytesAre(count, 0xCD);
}

// Sources that make every allocation of a parse happen: a start text of empty
// tags (more than 32 symbols where they fit) and an end text whose malformed
// bytes overflow the text buffer.
template <int N>
std::string TagSource() {
    return Repeat("<>", std::min(70, FixedString<N>::kCapacity / 2));
}
template <int N>
std::string MalformedSource() {
    const int bad = std::min(FixedString<N>::kCapacity - 9, 1500);
    return "a<b>" + std::string(static_cast<size_t>(bad), '\xFF') + "</b>z";
}

// --- GetSymbols: the host's allocators ------------------------------------------

// A successful call: its symbols (bytes), count and MallocTracked calls.
struct ParseResult {
    std::vector<uint8_t> symbols;
    int32_t length = 0;
    int32_t capacity = 0;
    int32_t count = 0;
    int64_t calls = 0;
};

template <int N>
ParseResult ParseOnTemp(const FixedString<N>& source) {
    Host& host = Host::Instance();
    ParseResult r;
    UnsafeListHeader list{};
    Host::TempScope scope;
    const int64_t before = host.TotalAllocations();
    GetSymbols<N>()(&source, kTemp, &list, &r.count);
    r.calls = host.TotalAllocations() - before;
    r.length = list.length;
    r.capacity = list.capacity;
    const auto* bytes = static_cast<const uint8_t*>(list.ptr);
    r.symbols.assign(bytes, bytes + static_cast<size_t>(list.length) * (N + 2));
    EXPECT_EQ(scope.Close(), 1) << "the list is the one temporary block a call leaves";
    return r;
}

// After an abort, a list record that the call wrote describes a list of the
// allocator's memory holding the first symbols of the successful parse.
template <int N>
void ExpectPrefixOf(const ParseResult& good, const UnsafeListHeader& list, int32_t count, uint16_t allocatorIndex) {
    EXPECT_EQ(list.allocatorIndex, allocatorIndex);
    EXPECT_EQ(list.allocatorVersion, 0);
    EXPECT_EQ(list.padding, 0);
    ASSERT_NE(list.ptr, nullptr);
    ASSERT_GE(list.length, 0);
    ASSERT_LE(list.length, list.capacity);
    ASSERT_LE(list.length, good.length);
    EXPECT_EQ(std::memcmp(list.ptr, good.symbols.data(), static_cast<size_t>(list.length) * (N + 2)), 0)
        << "the symbols in the list are not those of a successful call";
    EXPECT_GE(count, 0);
    EXPECT_LE(count, good.count);
}

template <int N>
void SweepHostAllocations(const std::string& text, int32_t allocator, int64_t expectedCalls) {
    SCOPED_TRACE("N " + std::to_string(N) + ", allocator " + std::to_string(allocator));
    Host& host = Host::Instance();
    const FixedString<N> source = Make<N>(text);
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    const int64_t persistentBefore = host.Stats(kPersistent).liveBlocks;

    const ParseResult good = ParseOnTemp<N>(source);
    ASSERT_EQ(good.calls, expectedCalls) << "list, its growths, the text buffer and its growths";

    for (int64_t k = 1; k <= good.calls; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(good.calls) + " fails");
        UnsafeListHeader list;
        int32_t count;
        PoisonList(list, count);
        {
            Host::TempScope scope;
            const int64_t before = host.TotalAllocations();
            std::optional<HostAbort> abort;
            {
                ArmedFailure armed(k);
                abort = AbortOf([&] { GetSymbols<N>()(&source, allocator, &list, &count); });
            }
            ASSERT_TRUE(abort.has_value()) << "the call did not abort";
            EXPECT_EQ(abort->typeName(), kArgumentException);
            EXPECT_EQ(abort->message(), kFailedToAllocate);
            EXPECT_EQ(host.TotalAllocations() - before, k - 1) << "nothing is allocated after the failure";
            if (k == 1) {
                EXPECT_TRUE(ListAndCountPoisoned(list, count)) << "the list itself failed: nothing is written";
            } else {
                ExpectPrefixOf<N>(good, list, count, static_cast<uint16_t>(allocator));
            }
            scope.Close();
        }
        EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore) << "temporary memory left after the scope closed";
        if (allocator == kPersistent && k > 1) {
            EXPECT_EQ(host.Stats(kPersistent).liveBlocks, persistentBefore + 1) << "only the caller's list is left";
            HostFree(list.ptr, kPersistent);
        }
        EXPECT_EQ(host.Stats(kPersistent).liveBlocks, persistentBefore);
    }

    // Armed one past the last allocation: never reached, the call succeeds.
    UnsafeListHeader list{};
    int32_t count = -1;
    {
        ArmedFailure armed(good.calls + 1);
        Host::TempScope scope;
        GetSymbols<N>()(&source, allocator, &list, &count);
        EXPECT_EQ(list.length, good.length);
        EXPECT_EQ(list.capacity, good.capacity);
        EXPECT_EQ(count, good.count);
        EXPECT_EQ(std::memcmp(list.ptr, good.symbols.data(), good.symbols.size()), 0);
        if (allocator == kPersistent) HostFree(list.ptr, kPersistent);
        scope.Close();
    }
    EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
    EXPECT_EQ(host.Stats(kPersistent).liveBlocks, persistentBefore);
}

TEST(GetSymbolsAllocationFailures, EveryHostAllocationFailsInTurn) {
    for (const int32_t allocator : {kTemp, kPersistent}) {
        // list 32 -> 64
        SweepHostAllocations<128>(Repeat("<>", 40), allocator, 3);
        // list 32 -> 64 -> 128
        SweepHostAllocations<512>(Repeat("<>", 100) + "abc", allocator, 4);
        // buffer 32 -> 64 -> 128 (29 bytes of U+FFFD: 87 bytes)
        SweepHostAllocations<32>(std::string(29, '\xFF'), allocator, 4);
        // buffer 64 -> 128
        SweepHostAllocations<64>("a<i>" + std::string(40, '\xFF') + "</i>", allocator, 3);
        // list 32 -> ... -> 256, buffer 4096 -> 8192 -> 16384
        SweepHostAllocations<4096>(Repeat("<>", 200) + std::string(3000, '\xFF'), allocator, 7);
    }
}

// --- GetSymbols: a custom allocator -----------------------------------------------

// An allocator for the table that counts its calls and can fail its k-th
// allocation (with an error code, or with success but no memory) or refuse
// its k-th free. A refused block stays allocated: it is the allocator's.
struct CountingAllocator {
    uint16_t index = 0;
    int64_t failAllocation = 0;  // 1-based; 0 never
    bool failWithNull = false;
    int64_t failFree = 0;        // 1-based; 0 never
    int64_t allocations = 0;     // calls so far
    int64_t frees = 0;
    std::set<void*> live;
    std::vector<void*> refused;

    static int32_t Function(void* state, Kovrel::AllocatorBlock* block) {
        auto& self = *static_cast<CountingAllocator*>(state);
        EXPECT_EQ(block->allocatorIndex, self.index);
        if (block->pointer == nullptr) {
            EXPECT_GT(block->bytes, 0);
            const int64_t n = ++self.allocations;
            if (n == self.failAllocation) return self.failWithNull ? 0 : 9;
            void* p = std::malloc(static_cast<size_t>(block->bytes));
            std::memset(p, 0xAB, static_cast<size_t>(block->bytes));
            self.live.insert(p);
            block->pointer = p;
            return 0;
        }
        EXPECT_EQ(block->bytes, 0) << "a free is marked by bytes 0";
        const int64_t n = ++self.frees;
        if (self.live.count(block->pointer) == 0) {
            ADD_FAILURE() << "free of a block this allocator does not hold";
            return 1;
        }
        if (n == self.failFree) {
            self.refused.push_back(block->pointer);
            return 5;
        }
        self.live.erase(block->pointer);
        std::free(block->pointer);
        return 0;
    }
    void Release(void* p) {
        if (live.erase(p) != 0) std::free(p);
    }
    ~CountingAllocator() {
        for (void* p : live) std::free(p);
    }
};

class InstalledAllocator {
public:
    InstalledAllocator(CountingAllocator& allocator, uint16_t index, uint16_t version = 3) : index_(index) {
        allocator.index = index;
        Host::Instance().InstallAllocator(index, &CountingAllocator::Function, &allocator, version);
    }
    ~InstalledAllocator() { Host::Instance().UninstallAllocator(index_); }
    InstalledAllocator(const InstalledAllocator&) = delete;
    InstalledAllocator& operator=(const InstalledAllocator&) = delete;

private:
    uint16_t index_;
};

struct CustomCall {
    std::optional<HostAbort> abort;
    UnsafeListHeader list;
    int32_t count;
};

template <int N>
CustomCall CallOnCustom(const FixedString<N>& source, uint16_t index) {
    CustomCall c;
    PoisonList(c.list, c.count);
    Host::TempScope scope;
    c.abort = AbortOf([&] { GetSymbols<N>()(&source, index, &c.list, &c.count); });
    scope.Close();
    return c;
}

template <int N>
void SweepCustomAllocator(const std::string& text, uint16_t index, int64_t expectedAllocations, int64_t expectedFrees) {
    SCOPED_TRACE("N " + std::to_string(N) + ", custom allocator " + std::to_string(index));
    Host& host = Host::Instance();
    const FixedString<N> source = Make<N>(text);
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    const ParseResult good = ParseOnTemp<N>(source);
    // On Temp the list is the host's too: what is left is the text buffer's.
    const int64_t hostCalls = good.calls - expectedAllocations;

    {
        CountingAllocator allocator;
        InstalledAllocator installed(allocator, index);
        const CustomCall c = CallOnCustom<N>(source, index);
        ASSERT_FALSE(c.abort.has_value()) << c.abort->what();
        EXPECT_EQ(allocator.allocations, expectedAllocations);
        EXPECT_EQ(allocator.frees, expectedFrees);
        EXPECT_EQ(allocator.live, std::set<void*>{c.list.ptr});
        EXPECT_EQ(c.list.length, good.length);
        EXPECT_EQ(std::memcmp(c.list.ptr, good.symbols.data(), good.symbols.size()), 0);
    }

    for (int64_t k = 1; k <= expectedAllocations; ++k) {
        for (const bool withNull : {false, true}) {
            SCOPED_TRACE("allocation " + std::to_string(k) + (withNull ? " returns no memory" : " returns an error"));
            CountingAllocator allocator;
            allocator.failAllocation = k;
            allocator.failWithNull = withNull;
            InstalledAllocator installed(allocator, index);
            const CustomCall c = CallOnCustom<N>(source, index);
            ASSERT_TRUE(c.abort.has_value());
            EXPECT_EQ(c.abort->typeName(), kArgumentException);
            EXPECT_EQ(c.abort->message(), kFailedToAllocate);
            EXPECT_EQ(allocator.allocations, k) << "nothing is allocated after the failure";
            EXPECT_EQ(allocator.frees, std::max<int64_t>(k - 2, 0)) << "growth k - 1 failed before its free";
            if (k == 1) {
                EXPECT_TRUE(ListAndCountPoisoned(c.list, c.count));
                EXPECT_TRUE(allocator.live.empty());
            } else {
                ExpectPrefixOf<N>(good, c.list, c.count, index);
                EXPECT_EQ(allocator.live, std::set<void*>{c.list.ptr}) << "only the caller's list is left";
                allocator.Release(c.list.ptr);
            }
            EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
        }
    }

    // Growth i allocates block i + 1, then frees block i.
    for (int64_t k = 1; k <= expectedFrees; ++k) {
        SCOPED_TRACE("free " + std::to_string(k) + " is refused");
        CountingAllocator allocator;
        allocator.failFree = k;
        InstalledAllocator installed(allocator, index);
        const CustomCall c = CallOnCustom<N>(source, index);
        ASSERT_TRUE(c.abort.has_value());
        EXPECT_EQ(c.abort->typeName(), kArgumentException);
        EXPECT_EQ(c.abort->message(), kFailedToFree);
        EXPECT_EQ(allocator.allocations, k + 1);
        EXPECT_EQ(allocator.frees, k);
        ASSERT_EQ(allocator.refused.size(), 1u);
        // The record already names the new block, with the old symbols copied.
        EXPECT_NE(c.list.ptr, allocator.refused[0]);
        EXPECT_EQ(c.list.capacity, 32 << k);
        EXPECT_EQ(c.list.length, 32 << (k - 1));
        ExpectPrefixOf<N>(good, c.list, c.count, index);
        EXPECT_EQ(allocator.live, (std::set<void*>{c.list.ptr, allocator.refused[0]}))
            << "blocks left: the caller's list and the one the allocator refused to free";
        EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
    }

    // The host's temporary text buffer failing under a list of the custom allocator.
    for (int64_t k = 1; k <= hostCalls; ++k) {
        SCOPED_TRACE("host allocation " + std::to_string(k) + " fails");
        CountingAllocator allocator;
        InstalledAllocator installed(allocator, index);
        CustomCall c;
        {
            ArmedFailure armed(k);
            c = CallOnCustom<N>(source, index);
        }
        ASSERT_TRUE(c.abort.has_value());
        EXPECT_EQ(c.abort->typeName(), kArgumentException);
        EXPECT_EQ(c.abort->message(), kFailedToAllocate);
        ExpectPrefixOf<N>(good, c.list, c.count, index);
        EXPECT_EQ(allocator.live, std::set<void*>{c.list.ptr});
        allocator.Release(c.list.ptr);
        EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
    }
    EXPECT_FALSE(host.AllocatorTable()[index].installed) << "uninstalled";
}

TEST(GetSymbolsAllocationFailures, CustomAllocatorFailsEachAllocationAndEachFree) {
    // 101 symbols: allocations 32, 64, 128; frees of 32 and 64.
    SweepCustomAllocator<512>(Repeat("<>", 100) + "abc", 64, 3, 2);
    // 201 symbols: 32 .. 256; the buffer grows twice.
    SweepCustomAllocator<4096>(Repeat("<>", 200) + std::string(3000, '\xFF'), 255, 4, 3);
    // One symbol; only the buffer grows.
    SweepCustomAllocator<32>(std::string(29, '\xFF'), 100, 1, 0);
}

// --- Interpolate, rich text ------------------------------------------------------

template <class T>
class TextFaults : public ::testing::Test {};
TYPED_TEST_SUITE(TextFaults, testing_support::StringCapacities, testing_support::CapacityNames);

// Both texts are parsed before the result is first written, so a failed
// allocation leaves the result and the generator untouched, and the lists of
// the parse are the host's to free when the scope closes.
TYPED_TEST(TextFaults, InterpolateRichTextFailsAtEveryAllocation) {
    constexpr int N = TypeParam::value;
    Host& host = Host::Instance();
    const FixedString<N> start = Make<N>(TagSource<N>());
    const FixedString<N> end = Make<N>(MalformedSource<N>());
    FixedString64Bytes custom;
    std::memset(static_cast<void*>(&custom), 0, sizeof(custom));
    constexpr uint32_t kState = 0x2545F491u;
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;

    // The interpolation parses start, then end: their calls together.
    const int64_t calls = ParseOnTemp<N>(start).calls + ParseOnTemp<N>(end).calls;
    FixedString<N> good;
    std::memset(static_cast<void*>(&good), 0xCD, sizeof(good));
    Kovrel::Random goodRandom{kState};
    {
        Host::TempScope scope;
        const int64_t before = host.TotalAllocations();
        Interpolate<N>()(&start, &end, 0.5f, 1, 1, &goodRandom, &custom, &good);
        EXPECT_EQ(host.TotalAllocations() - before, calls);
        EXPECT_EQ(scope.Close(), 0) << "both lists are released before the call returns";
    }

    for (int64_t k = 1; k <= calls; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(calls) + " fails");
        FixedString<N> result;
        std::memset(static_cast<void*>(&result), 0xCD, sizeof(result));
        Kovrel::Random random{kState};
        {
            Host::TempScope scope;
            const int64_t before = host.TotalAllocations();
            std::optional<HostAbort> abort;
            {
                ArmedFailure armed(k);
                abort = AbortOf([&] { Interpolate<N>()(&start, &end, 0.5f, 1, 1, &random, &custom, &result); });
            }
            ASSERT_TRUE(abort.has_value());
            EXPECT_EQ(abort->typeName(), kArgumentException);
            EXPECT_EQ(abort->message(), kFailedToAllocate);
            EXPECT_EQ(host.TotalAllocations() - before, k - 1);
            scope.Close();
        }
        EXPECT_TRUE(AllBytesAre(result, 0xCD)) << "the result was written before the abort";
        EXPECT_EQ(random.state, kState) << "the generator was drawn from before the abort";
        EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
    }

    {
        FixedString<N> result;
        std::memset(static_cast<void*>(&result), 0xCD, sizeof(result));
        Kovrel::Random random{kState};
        ArmedFailure armed(calls + 1);
        Host::TempScope scope;
        Interpolate<N>()(&start, &end, 0.5f, 1, 1, &random, &custom, &result);
        EXPECT_TRUE(SameBytes(result, good));
        EXPECT_EQ(random.state, goodRandom.state);
        EXPECT_EQ(scope.Close(), 0);
    }

    // The plain path takes no memory at all: an armed failure is never reached.
    {
        FixedString<N> result;
        Kovrel::Random random{kState};
        const int64_t before = host.TotalAllocations();
        ArmedFailure armed(1);
        Host::TempScope scope;
        const auto abort = AbortOf([&] { Interpolate<N>()(&start, &end, 0.5f, 1, 2, &random, &custom, &result); });
        EXPECT_FALSE(abort.has_value());
        EXPECT_EQ(host.TotalAllocations(), before);
        EXPECT_EQ(scope.Close(), 0);
    }
}

// --- string motions through the update entries ---------------------------------------

template <int N>
using StringHarness = testing_support::StringMotionHarness<N>;
using testing_support::MakeStringHarness;

template <int N>
using StringRecord = typename StringHarness<N>::Record;

template <int N>
StringRecord<N> StringMotion(const std::string& start, const std::string& end, uint8_t richText, uint8_t mode,
                             uint32_t seed) {
    StringRecord<N> r;
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.Core = MakeCore();
    r.StartValue = Make<N>(start);
    r.EndValue = Make<N>(end);
    r.Options.ScrambleMode = mode;
    r.Options.RichTextEnabled = richText;
    r.Options.CustomScrambleChars = Make<64>("\xCE\xB1z");
    r.Options.RandomSeed = seed;
    return r;
}

// Rich-text motions whose parses grow both containers, between motions that
// take no memory: a plain one, a skipped one, a released one.
template <int N>
std::vector<StringRecord<N>> AllocationScene() {
    std::vector<StringRecord<N>> scene;
    scene.push_back(StringMotion<N>(TagSource<N>(), MalformedSource<N>(), 1, 1, 11));
    scene.push_back(StringMotion<N>("abc", "<b>xyz</b>", 2, 2, 12));
    scene.push_back(StringMotion<N>("", "<b>Hi</b> <i>there</i>", 3, 0, 13));
    scene.push_back(StringMotion<N>("<b>skipped</b>", "<i>x</i>", 1, 1, 14));
    scene.back().Core.SkipUpdate = 1;
    scene.push_back(StringMotion<N>("<b>stopped</b>", "<i>x</i>", 1, 1, 15));
    scene.back().Core.Status = static_cast<uint8_t>(MotionStatus::Stopped);
    scene.push_back(StringMotion<N>("<u>ab</u>", MalformedSource<N>(), 1, 4, 16));
    scene.back().Core.Status = static_cast<uint8_t>(MotionStatus::Completed);
    scene.back().Core.KeepAfterCompletion = 1;
    scene.back().Core.Loops = -1;
    return scene;
}

refhost::RunOptions OneWorkerOneRange(size_t n) {
    refhost::RunOptions options;
    options.workers = 1;
    options.rangeSize = static_cast<int32_t>(n);
    return options;
}

// On one worker the records run in index order, so the k-th allocation of
// the run belongs to a known record: the records before it are advanced and
// written, it has its Core advanced but no output, the later ones are untouched.
TYPED_TEST(TextFaults, StringUpdateFailsAtEveryAllocation) {
    constexpr int N = TypeParam::value;
    Host& host = Host::Instance();
    const std::vector<StringRecord<N>> scene = AllocationScene<N>();
    const size_t n = scene.size();
    const refhost::RunOptions options = OneWorkerOneRange(n);

    for (const char* deliverable : {"kovrelcore", "kovrelcore_dbg"}) {
        SCOPED_TRACE(deliverable);
        // Allocations of each record on its own, then of the whole run.
        std::vector<int64_t> firstCall(n + 1, 1);  // calls of record i are firstCall[i] .. firstCall[i + 1] - 1
        for (size_t i = 0; i < n; ++i) {
            auto single = MakeStringHarness<N>(deliverable);
            single.Resize(1);
            single.motions[0] = scene[i];
            single.deltaTime[0] = 0.25;
            const int64_t before = host.TotalAllocations();
            single.Run(OneWorkerOneRange(1));
            firstCall[i + 1] = firstCall[i] + (host.TotalAllocations() - before);
        }
        auto reference = MakeStringHarness<N>(deliverable);
        reference.Resize(n);
        reference.motions = scene;
        reference.deltaTime[0] = 0.25;
        reference.PoisonOutput();
        const int64_t before = host.TotalAllocations();
        reference.Run(options);
        const int64_t calls = host.TotalAllocations() - before;
        ASSERT_EQ(calls, firstCall[n] - 1);
        ASSERT_GT(calls, 8);
        EXPECT_EQ(host.LastRunTempBlocksLeft(), 0);
        EXPECT_EQ(reference.Completed(), std::vector<int32_t>{4});

        const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
        auto h = MakeStringHarness<N>(deliverable);
        h.Resize(n);
        h.deltaTime[0] = 0.25;
        for (int64_t k = 1; k <= calls; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(calls) + " fails");
            size_t j = 0;
            while (firstCall[j + 1] <= k) ++j;
            h.motions = scene;
            h.PoisonOutput();
            h.ClearCompleted();
            const int64_t callsBefore = host.TotalAllocations();
            std::optional<HostAbort> abort;
            {
                ArmedFailure armed(k);
                abort = AbortOf([&] { h.Run(options); });
            }
            ASSERT_TRUE(abort.has_value());
            EXPECT_EQ(abort->typeName(), kArgumentException);
            EXPECT_EQ(abort->message(), kFailedToAllocate);
            EXPECT_EQ(host.TotalAllocations() - callsBefore, k - 1);
            EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore) << "the host freed what the abort left";
            for (size_t i = 0; i < n; ++i) {
                if (i < j) {
                    EXPECT_TRUE(SameBytes(h.motions[i], reference.motions[i])) << "record " << i << " before the abort";
                    EXPECT_TRUE(SameBytes(h.output[i], reference.output[i])) << "output " << i << " before the abort";
                } else if (i == j) {
                    EXPECT_TRUE(SameBytes(h.motions[i], reference.motions[i])) << "the aborting record's Core is advanced";
                    EXPECT_TRUE(AllBytesAre(h.output[i], 0xCD)) << "the aborting record's output is not written";
                } else {
                    EXPECT_TRUE(SameBytes(h.motions[i], scene[i])) << "record " << i << " after the abort";
                    EXPECT_TRUE(AllBytesAre(h.output[i], 0xCD)) << "output " << i << " after the abort";
                }
            }
            EXPECT_EQ(h.Completed(), j > 4 ? std::vector<int32_t>{4} : std::vector<int32_t>{});
        }
    }
}

// --- one worker aborts in a run on every worker ----------------------------------------

// How a record came out of a run that aborted, measured against its input and
// the result of a run without the fault.
template <class Harness>
struct AbortedRunCheck {
    using Record = typename Harness::Record;
    const std::vector<Record>& input;
    const Harness& reference;                                  // the run without the fault
    std::function<Record(size_t)> expectedAborted;             // what the aborting record holds
    int32_t rangeSize;

    // Returns the indices that aborted (exactly one in a correct run).
    std::vector<size_t> Check(const Harness& run) const {
        const size_t n = input.size();
        std::vector<bool> untouched(n), advanced(n), aborted(n);
        for (size_t i = 0; i < n; ++i) {
            const bool outputPoisoned = AllBytesAre(run.output[i], 0xCD);
            untouched[i] = SameBytes(run.motions[i], input[i]) && outputPoisoned;
            advanced[i] = SameBytes(run.motions[i], reference.motions[i]) &&
                          SameBytes(run.output[i], reference.output[i]);
            aborted[i] = !untouched[i] && !advanced[i] && outputPoisoned &&
                         SameBytes(run.motions[i], expectedAborted(i));
            if (!untouched[i] && !advanced[i] && !aborted[i]) {
                ADD_FAILURE() << "record " << i << " is neither untouched nor advanced: half-written";
            }
        }
        std::vector<size_t> abortedIndices;
        // Within a range: advanced records, then at most one aborted record,
        // then untouched ones; a range without the abort is all one or the other.
        for (size_t begin = 0; begin < n; begin += static_cast<size_t>(rangeSize)) {
            const size_t end = std::min(n, begin + static_cast<size_t>(rangeSize));
            size_t abortAt = end;
            for (size_t i = begin; i < end; ++i) {
                if (aborted[i]) {
                    abortAt = i;
                    abortedIndices.push_back(i);
                    break;
                }
            }
            if (abortAt != end) {
                for (size_t i = begin; i < abortAt; ++i)
                    EXPECT_TRUE(advanced[i]) << "record " << i << " before the aborting record " << abortAt;
                for (size_t i = abortAt + 1; i < end; ++i)
                    EXPECT_TRUE(untouched[i]) << "record " << i << " after the aborting record " << abortAt;
            } else {
                const bool allAdvanced = std::all_of(advanced.begin() + begin, advanced.begin() + end, [](bool b) { return b; });
                const bool allUntouched = std::all_of(untouched.begin() + begin, untouched.begin() + end, [](bool b) { return b; });
                EXPECT_TRUE(allAdvanced || allUntouched) << "range [" << begin << ", " << end << ") partly run";
            }
        }
        // The completed list holds exactly the records this run released.
        std::vector<int32_t> released;
        for (size_t i = 0; i < n; ++i) {
            if (run.motions[i].Core.Status == static_cast<uint8_t>(MotionStatus::Released) &&
                input[i].Core.Status != static_cast<uint8_t>(MotionStatus::Released)) {
                released.push_back(static_cast<int32_t>(i));
            }
        }
        EXPECT_EQ(run.Completed(), released);
        return abortedIndices;
    }
};

// A mixed, deterministic core: mostly active, some completed, stopped, kept,
// skipped, released or unused.
Kovrel::MotionData<> RandomCore(SplitMix64& rng) {
    static const uint8_t kStatuses[] = {1, 1, 1, 1, 1, 2, 3, 3, 4, 4, 5, 0, 6, 9};
    const float duration = rng.Range(0.2f, 2.0f);
    const int32_t loops = rng.Int(-1, 3);
    Kovrel::MotionData<> core = MakeCore(duration, loops);
    core.Status = kStatuses[rng.Int(0, static_cast<int32_t>(sizeof(kStatuses)) - 1)];
    core.KeepAfterCompletion = static_cast<uint8_t>(rng.Chance(0.2f));
    core.SkipUpdate = static_cast<uint8_t>(rng.Chance(0.1f));
    core.Time = rng.Range(-0.5f, 2.5f);
    core.Speed = rng.Range(0.5f, 2.0f);
    core.Ease = rng.Int(0, 30);
    core.TimeKind = static_cast<uint8_t>(rng.Int(0, 1));
    core.Delay = rng.Chance(0.3f) ? rng.Range(0.0f, 0.5f) : 0.0f;
    core.DelayType = static_cast<uint8_t>(rng.Int(0, 1));
    core.LoopType = static_cast<uint8_t>(rng.Int(0, 3));
    return core;
}

// Makes record i evaluated for sure in the next run.
void MakeActive(Kovrel::MotionData<>& core) {
    core.Status = static_cast<uint8_t>(MotionStatus::Pending);
    core.SkipUpdate = 0;
    core.TimeKind = 0;
    core.Speed = 1.0f;
    core.LoopType = 0;
}

refhost::RunOptions AllWorkers(int32_t rangeSize) {
    refhost::RunOptions options;
    options.rangeSize = rangeSize;
    return options;
}

// Hashes that fold one seed to 0, or to the fixed seed, at every time, and are
// the host's for all others.
constexpr uint32_t kMagicSeed = 0x0BADC0DEu;
constexpr auto ZeroFoldForMagicSeed = &testing_support::FoldForSeed<kMagicSeed, 0u>;
constexpr auto FixedSeedFoldForMagicSeed = &testing_support::FoldForSeed<kMagicSeed, 0x9E3779B9u>;

using testing_support::HashFunctionScope;

struct AllowDeniedScope {
    AllowDeniedScope() { Host::Instance().AllowDeniedChecks(true); }
    ~AllowDeniedScope() { Host::Instance().AllowDeniedChecks(false); }
};

constexpr size_t kLargeCount = 20000;
constexpr int32_t kRangeSize = 64;
constexpr size_t kAbortIndex = 12345;  // in the middle of range 192, not its first record

template <class Harness>
void RunBoth(Harness& reference, Harness& run, const std::vector<typename Harness::Record>& input) {
    for (Harness* h : {&reference, &run}) {
        h->Resize(input.size());
        h->motions = input;
        h->deltaTime[0] = 0.1;
        h->deltaTime[1] = 0.05;
        h->PoisonOutput();
    }
}

// A run in which one record meets a zero fold is the run in which that
// record's hash folds to the fixed seed 0x9E3779B9: same records, outputs and
// released indices, no abort.
template <class Harness>
void ExpectZeroFoldRunsAsTheFixedSeed(Harness& reference, Harness& run) {
    {
        HashFunctionScope hash(FixedSeedFoldForMagicSeed);
        reference.Run(AllWorkers(kRangeSize));
    }
    {
        HashFunctionScope hash(ZeroFoldForMagicSeed);
        run.Run(AllWorkers(kRangeSize));  // an abort fails the test
    }
    for (size_t i = 0; i < run.motions.size(); ++i) {
        ASSERT_TRUE(SameBytes(run.motions[i], reference.motions[i])) << "record " << i;
        ASSERT_TRUE(SameBytes(run.output[i], reference.output[i])) << "output " << i;
    }
    EXPECT_EQ(run.Completed(), reference.Completed());
}

// A float motion on an animation curve whose key list the host no longer
// allows: the curve's access check aborts after the clock fields of that
// record are written and before its Status is.
TEST(OneWorkerAborts, FloatMotionOnADeniedCurve) {
    using Harness = UpdateJobHarness<float, Kovrel::NoOptions, Kovrel::Adapters::FloatMotionAdapter>;
    Host& host = Host::Instance();
    TestCurve good({testing_support::Key(0, 0, 0, 2), testing_support::Key(1, 1, 0, 0)});
    TestCurve denied({testing_support::Key(0, 0, 0, 2), testing_support::Key(1, 1, 0, 0)});
    host.InvalidateHandle(denied.safety());

    SplitMix64 rng(0xF10A7);
    std::vector<Harness::Record> input(kLargeCount);
    for (auto& r : input) {
        std::memset(static_cast<void*>(&r), 0, sizeof(r));
        r.Core = RandomCore(rng);
        if (rng.Chance(0.1f)) {
            r.Core.Ease = 31;
            r.Core.AnimationCurve = good.Curve();
        }
        r.StartValue = rng.Range(-10, 10);
        r.EndValue = rng.Range(-10, 10);
    }
    MakeActive(input[kAbortIndex].Core);
    input[kAbortIndex].Core.Ease = 31;
    input[kAbortIndex].Core.AnimationCurve = denied.Curve();

    Harness reference("FloatMotionAdapter"), run("FloatMotionAdapter");
    RunBoth(reference, run, input);
    {
        AllowDeniedScope allow;  // the same bytes, evaluated to the end
        reference.Run(OneWorkerOneRange(kLargeCount));
    }
    const auto abort = AbortOf([&] { run.Run(AllWorkers(kRangeSize)); });
    ASSERT_TRUE(abort.has_value());
    EXPECT_EQ(abort->typeName(), "System.InvalidOperationException");

    AbortedRunCheck<Harness> check{input, reference,
                                   [&](size_t i) {
                                       Harness::Record r = reference.motions[i];
                                       r.Core.Status = input[i].Core.Status;  // not yet written
                                       return r;
                                   },
                                   kRangeSize};
    EXPECT_EQ(check.Check(run), std::vector<size_t>{kAbortIndex});
}

// A shake whose seed folds to 0, on every worker.
TEST(ZeroSeedFold, ShakeMotionAmongThousands) {
    using Harness = UpdateJobHarness<float, Kovrel::ShakeOptions, Kovrel::Adapters::FloatShakeMotionAdapter>;
    SplitMix64 rng(0x5A4E);
    std::vector<Harness::Record> input(kLargeCount);
    for (auto& r : input) {
        std::memset(static_cast<void*>(&r), 0, sizeof(r));
        r.Core = RandomCore(rng);
        r.StartValue = rng.Range(-10, 10);
        r.EndValue = rng.Range(-2, 2);
        r.Options.Frequency = rng.Int(1, 20);
        r.Options.DampingRatio = rng.Unit();
        r.Options.RandomSeed = static_cast<uint32_t>(rng.Next()) | 1u;
        if (r.Options.RandomSeed == kMagicSeed) r.Options.RandomSeed = 3;
    }
    MakeActive(input[kAbortIndex].Core);
    input[kAbortIndex].Options.RandomSeed = kMagicSeed;

    Harness reference("FloatShakeMotionAdapter"), run("FloatShakeMotionAdapter");
    RunBoth(reference, run, input);
    ExpectZeroFoldRunsAsTheFixedSeed(reference, run);
    EXPECT_FALSE(AllBytesAre(run.output[kAbortIndex], 0xCD)) << "the zero-fold record is written";
}

// Texts of words, tags and two-byte characters, up to `limit` bytes.
std::string RandomText(SplitMix64& rng, size_t limit) {
    static const char* const kTokens[] = {"Hello", " ", "<b>", "</b>", "<color=#f00>", "</color>", "\xC3\xA9",
                                          "<br>", "wor", "<", ">", "ld", "\xFF"};
    std::string s;
    for (;;) {
        const char* token = kTokens[rng.Int(0, 12)];
        if (s.size() + std::strlen(token) > limit) return s;
        s += token;
    }
}

template <int N>
std::vector<StringRecord<N>> RandomStringScene(SplitMix64& rng, size_t count, bool allActiveRichText) {
    std::vector<StringRecord<N>> input(count);
    for (auto& r : input) {
        const size_t limit = std::min<size_t>(FixedString<N>::kCapacity, rng.Chance(0.1f) ? 125 : 30);
        const uint8_t richText = allActiveRichText ? 1 : static_cast<uint8_t>(rng.Int(0, 3));
        r = StringMotion<N>(RandomText(rng, limit), RandomText(rng, limit), richText,
                            static_cast<uint8_t>(rng.Int(0, 6)), static_cast<uint32_t>(rng.Next()));
        if (r.Options.RandomSeed == kMagicSeed) r.Options.RandomSeed = 3;
        r.Core = RandomCore(rng);
        if (allActiveRichText) MakeActive(r.Core);
    }
    return input;
}

// A rich-text string motion whose seed folds to 0, among rich-text and plain
// motions that take and return temporary memory, on every worker.
TEST(ZeroSeedFold, StringMotionAmongThousands) {
    constexpr int N = 32;
    Host& host = Host::Instance();
    SplitMix64 rng(0x57121);
    std::vector<StringRecord<N>> input = RandomStringScene<N>(rng, kLargeCount, false);
    MakeActive(input[kAbortIndex].Core);
    input[kAbortIndex].Options.RandomSeed = kMagicSeed;
    input[kAbortIndex].Options.RichTextEnabled = 1;

    auto reference = MakeStringHarness<N>();
    auto run = MakeStringHarness<N>();
    RunBoth(reference, run, input);
    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    ExpectZeroFoldRunsAsTheFixedSeed(reference, run);
    EXPECT_FALSE(AllBytesAre(run.output[kAbortIndex], 0xCD)) << "the zero-fold record is written";
    EXPECT_EQ(host.LastRunTempBlocksLeft(), 0);
    EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
}

// One failed allocation among the thousands of a run of rich-text motions on
// every worker: whichever record it hits, that record alone aborts, and the
// host frees the temporary memory it left.
TEST(OneWorkerAborts, StringMotionsWithOneFailedAllocation) {
    constexpr int N = 128;
    constexpr size_t kCount = 2000;
    constexpr int32_t kRange = 16;
    Host& host = Host::Instance();
    SplitMix64 rng(0xA110C);
    const std::vector<StringRecord<N>> input = RandomStringScene<N>(rng, kCount, true);

    auto reference = MakeStringHarness<N>();
    auto run = MakeStringHarness<N>();
    RunBoth(reference, run, input);
    const int64_t before = host.TotalAllocations();
    reference.Run(AllWorkers(kRange));
    const int64_t calls = host.TotalAllocations() - before;
    ASSERT_GE(calls, static_cast<int64_t>(4 * kCount)) << "two lists and two buffers per motion";

    const int64_t tempBefore = host.Stats(kTemp).liveBlocks;
    for (const int64_t k : {int64_t{1}, calls / 3, calls - 1, calls}) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(calls) + " fails");
        RunBoth(reference, run, input);  // fresh input; the reference result is recomputed below
        reference.Run(OneWorkerOneRange(kCount));
        std::optional<HostAbort> abort;
        {
            ArmedFailure armed(k);
            abort = AbortOf([&] { run.Run(AllWorkers(kRange)); });
        }
        ASSERT_TRUE(abort.has_value());
        EXPECT_EQ(abort->typeName(), kArgumentException);
        EXPECT_EQ(abort->message(), kFailedToAllocate);
        EXPECT_EQ(host.Stats(kTemp).liveBlocks, tempBefore);
        AbortedRunCheck<StringHarness<N>> check{input, reference, [&](size_t i) { return reference.motions[i]; },
                                                kRange};
        EXPECT_EQ(check.Check(run).size(), 1u);
    }
}

}  // namespace
