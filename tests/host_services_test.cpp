// Host job services seen from a deliverable: the parallel-for driver, the
// output write and the list append of the tests' job library run on the
// reference host from every worker at once, their failures, and what each
// deliverable asks of the host when it initialises. (The reference host's
// own services are tested in reference_host_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <numeric>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/HostFunctions.h"
#include "host/JobServices.h"
#include "host/SharedMemoryKeys.h"
#include "refhost/ReferenceHost.h"
#include "testing/CoreEntries.h"
#include "testing/TestJobs.h"

namespace {

using refhost::Deliverable;
using refhost::Host;
using refhost::HostAbort;
using refhost::RunOptions;
using refhost::UpdateEntry;

// As a signed number this is -842150451. The tests only write doubled indices and append indices,
// none of them negative here, so a slot that still holds this value was never stored to.
constexpr int32_t kPoison = static_cast<int32_t>(0xCDCDCDCD);
constexpr char kAccessDenied[] = "The Unity.Collections container has been deallocated or its access is denied";
// Expected when the refused index lies inside the array but outside minIndex to maxIndex. An index
// at or past the array's length gets the "out of range" message instead.
constexpr char kRestricted[] =
    "ReadWriteBuffers are restricted to only read & write the element at the job index. You can use double "
    "buffering strategies to avoid race conditions due to reading & writing in parallel to the same elements from "
    "a job.";

using TestJob = testing_support::DoubleAndCollectOddJob;
// Run hands the job over as raw bytes, so its layout matters. If a field is added, resized or
// moved so that minIndex leaves byte 68, the build stops here.
static_assert(offsetof(TestJob, output) + offsetof(Kovrel::NativeArray<int32_t>, minIndex) == 68);

// Holds the memory that a job works on. A test calls Resize, then MakeJob, then Run, and
// afterwards reads output and list. The job only points into these members, so the fixture must
// outlive the run and the order must be kept.
class DoubleAndCollectOdd : public ::testing::Test {
protected:
    // New handles for each test, so a handle invalidated by one test cannot deny access in the
    // next.
    void SetUp() override {
        entry = Deliverable::Load("kovreltestjobs").Entry<UpdateEntry>("KovrelTest_DoubleAndCollectOdd");
        outputSafety = Host::Instance().CreateHandle();
        listSafety = Host::Instance().CreateHandle();
    }
    // The switch sits in the shared Host instance and outlives the fixture. Resetting it here also
    // covers a test that leaves early through an exception while denied checks are allowed.
    void TearDown() override { Host::Instance().AllowDeniedChecks(false); }

    // values[i] = i: every odd index is appended.
    void Resize(int32_t n, int32_t listCapacity = -1) {
        // Resizing may move the buffers, so a job made before this call can hold dangling
        // pointers. Make the job again after each Resize.
        values.resize(static_cast<size_t>(n));
        std::iota(values.begin(), values.end(), 0);
        output.assign(static_cast<size_t>(n), kPoison);
        // A negative listCapacity means room for n elements, more than the odd indices need.
        // Resize(20, 3) instead gives a list that is full after three appends.
        const int32_t capacity = listCapacity < 0 ? n : listCapacity;
        listStorage.assign(static_cast<size_t>(capacity), kPoison);
        // Built after assign, which may reallocate the storage. The length goes back to 0, so
        // leftovers of an earlier run are not counted.
        list = Kovrel::NativeListHeader{listStorage.data(), 0, capacity};
    }

    // The safety handles are taken as they stand at this call. A test that changes or invalidates
    // one has to do so before making the job.
    TestJob MakeJob() {
        TestJob job;
        // Padding and any field not set below would otherwise be indeterminate, and the whole
        // struct is passed on by address and size.
        std::memset(&job, 0, sizeof(job));
        job.values = values.data();
        job.appended.listData = &list;
        job.appended.safety = listSafety;
        job.output.buffer = output.data();
        job.output.length = static_cast<int32_t>(output.size());
        job.output.minIndex = 0;
        // maxIndex is inclusive: length 10 gives 9, and length 0 gives -1, a range that holds no
        // index.
        job.output.maxIndex = job.output.length - 1;
        job.output.safety = outputSafety;
        return job;
    }

    // length is the number of indices to run and is independent of job.output.length. The failure
    // tests use this to run past the end of Output. An abort leaves this method as a HostAbort
    // exception.
    void Run(const TestJob& job, int32_t length, const RunOptions& options = {}) {
        Host::Instance().RunParallelFor(entry, &job, sizeof(job), length, options);
    }

    // Runs and returns the abort it must raise.
    HostAbort RunExpectingAbort(const TestJob& job, int32_t length, const RunOptions& options = {}) {
        try {
            Run(job, length, options);
        } catch (const HostAbort& abort) {
            return abort;
        }
        // A missing abort is recorded as a failure without ending the test. The blank abort
        // returned next then fails the caller's comparisons too.
        ADD_FAILURE() << "the run did not abort";
        return HostAbort("", "");
    }

    // Workers append in no fixed order, hence the sort. After an overflow length is larger than
    // capacity, for example 4 against 3, and without the min the copy would read past the storage.
    // The length must not be negative.
    std::vector<int32_t> Appended() const {
        std::vector<int32_t> v(listStorage.begin(), listStorage.begin() + std::min(list.length, list.capacity));
        std::sort(v.begin(), v.end());
        return v;
    }

    UpdateEntry entry = nullptr;
    std::vector<int32_t> values, output, listStorage;
    Kovrel::NativeListHeader list{};
    Kovrel::AtomicSafetyHandle outputSafety{}, listSafety{};
};

// --- every index exactly once ---------------------------------------------------

TEST_F(DoubleAndCollectOdd, EveryIndexWrittenAndAppendedExactlyOnce) {
    struct Case {
        int workers;
        int32_t rangeSize;
        int32_t length;
        bool restrictOutput;
    };
    // The range sizes include ones that do not divide the length (100000 by 3 leaves 1, 5003 by 5
    // leaves 3) and one far larger than the whole run (1 << 30 against 1000).
    const Case cases[] = {
        {0, 3, 100000, true},    {0, 0, 100000, true},  {0, 1, 20000, false}, {2, 1, 1000, true},
        {1, 0, 1000, true},      {0, 1 << 30, 1000, true}, {0, 0, 1, true},    {0, 0, 7, true},
        {1000, 5, 5003, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "workers " << c.workers << " rangeSize " << c.rangeSize << " length "
                                          << c.length);
        // Workers interleave differently from run to run, so a race may show in only one of the
        // repeats. Resize restores the poison and empties the list each time.
        for (int repeat = 0; repeat < 3; ++repeat) {
            Resize(c.length);
            RunOptions options;
            options.workers = c.workers;
            options.rangeSize = c.rangeSize;
            options.restrictOutput = c.restrictOutput;
            Run(MakeJob(), c.length, options);

            int32_t wrong = 0;
            // Mismatches are counted so that a broken run gives one failure instead of up to
            // 100000.
            for (int32_t i = 0; i < c.length; ++i) wrong += output[static_cast<size_t>(i)] != 2 * i;
            EXPECT_EQ(wrong, 0);
            std::vector<int32_t> odd;
            for (int32_t i = 1; i < c.length; i += 2) odd.push_back(i);
            // The length exposes a duplicate or lost append, and the sorted contents show which
            // one. A run of 7 must give exactly 1, 3, 5 and length 3.
            EXPECT_EQ(list.length, static_cast<int32_t>(odd.size()));
            EXPECT_EQ(Appended(), odd);
        }
    }
}

TEST_F(DoubleAndCollectOdd, LengthZeroTouchesNothing) {
    Resize(4);
    Run(MakeJob(), 0);
    EXPECT_EQ(list.length, 0);
    EXPECT_EQ(output, std::vector<int32_t>(4, kPoison));
}

// --- failures ---------------------------------------------------------------------

// One worker, ranges of 3: the failing index is the first one outside the
// writable range; everything before it keeps its write (and its append,
// which comes before the write).
TEST_F(DoubleAndCollectOdd, OutputWriteOutsideItsRangeAborts) {
    struct Case {
        const char* name;
        int32_t outputLength, minIndex, maxIndex;
        bool restrictOutput;  // the host narrows the range to each work range (of 3)
        int32_t failingIndex;
        std::string message;
    };
    // Index 5 is refused in both the first and third case. With 10 elements it exists but is not
    // writable, so the message speaks of restriction; with 5 elements it does not exist, so the
    // message names the length.
    const Case cases[] = {
        {"restricted above", 10, 0, 4, false, 5, kRestricted},
        {"restricted below", 10, 3, 9, false, 0, kRestricted},
        {"whole array, run longer than Output", 5, 0, 4, false, 5, "Index 5 is out of range of '5' Length."},
        {"empty Output", 0, 0, -1, false, 0, "Index 0 is out of range of '0' Length."},
        // The range [3, 5] the host patches in reaches past Output's 4 elements:
        // the store at 4 must still be refused.
        {"patched range wider than Output", 4, 0, 3, true, 4, "Index 4 is out of range of '4' Length."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Resize(10);
        TestJob job = MakeJob();
        // Only the length field shrinks; the vector keeps its 10 elements. A store that slipped
        // past the check would land in owned memory and show up as lost poison.
        job.output.length = c.outputLength;
        job.output.minIndex = c.minIndex;
        job.output.maxIndex = c.maxIndex;
        RunOptions options;
        options.workers = 1;
        options.rangeSize = 3;
        options.restrictOutput = c.restrictOutput;  // false: keep the job's own range
        const HostAbort abort = RunExpectingAbort(job, 10, options);
        EXPECT_EQ(abort.typeName(), "System.IndexOutOfRangeException");
        EXPECT_EQ(abort.message(), c.message);
        for (int32_t i = 0; i < 10; ++i) {
            EXPECT_EQ(output[static_cast<size_t>(i)], i < c.failingIndex ? 2 * i : kPoison) << "index " << i;
        }
        std::vector<int32_t> odd;
        // The bound includes the failing index, because its append has already happened. Failing
        // at 5 leaves 1, 3, 5 in the list while output[5] is still poison.
        for (int32_t i = 1; i <= c.failingIndex; i += 2) odd.push_back(i);
        EXPECT_EQ(Appended(), odd);
    }
}

// With one worker, indices 1, 3 and 5 fill the three slots. Index 7 reserves a fourth, raising the
// length to 4, and aborts before its output write, so outputs 0 to 6 are the ones written.
TEST_F(DoubleAndCollectOdd, FullListAbortsWithNewLengthAndCapacity) {
    Resize(20, 3);
    RunOptions options;
    options.workers = 1;
    const HostAbort abort = RunExpectingAbort(MakeJob(), 20, options);
    EXPECT_EQ(abort.typeName(), "System.InvalidOperationException");
    EXPECT_EQ(abort.message(), "Length 4 exceeds Capacity 3");
    EXPECT_EQ(Appended(), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(list.length, 4);  // the reservation stays
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(output[static_cast<size_t>(i)], i < 7 ? 2 * i : kPoison) << i;
}

// Adding one to -1 gives a new length of 0, which does not exceed 4, yet the slot to fill would be
// -1. Comparing the new length with the capacity is therefore not enough to refuse this append.
TEST_F(DoubleAndCollectOdd, BrokenListLengthNeverStoresInFrontOfTheList) {
    Resize(10, 4);
    list.length = -1;
    RunOptions options;
    options.workers = 1;
    const HostAbort abort = RunExpectingAbort(MakeJob(), 10, options);
    EXPECT_EQ(abort.typeName(), "System.InvalidOperationException");
    EXPECT_EQ(abort.message(), "Length 0 exceeds Capacity 4");
    // Appended reads only up to list.length, so the storage is compared directly to show that all
    // four slots are untouched.
    EXPECT_EQ(listStorage, std::vector<int32_t>(4, kPoison));
}

TEST_F(DoubleAndCollectOdd, FullListFromManyWorkersReportsOneOverflow) {
    Resize(100000, 10);
    RunOptions options;
    options.rangeSize = 1;
    const HostAbort abort = RunExpectingAbort(MakeJob(), 100000, options);
    EXPECT_EQ(abort.typeName(), "System.InvalidOperationException");
    std::smatch m;
    // The match results hold iterators into this string, so it needs a name and must live as long
    // as m.
    const std::string message = abort.message();
    // Has to be fatal: without a match, m[1] is empty and std::stoi would throw.
    ASSERT_TRUE(std::regex_match(message, m, std::regex("Length (\\d+) exceeds Capacity 10"))) << message;
    const int newLength = std::stoi(m[1]);
    EXPECT_GT(newLength, 10);
    // Several workers can overflow at once, each adding one reservation before it stops. With 8
    // workers the reported length could be anything from 11 to 18.
    EXPECT_LE(newLength, 10 + Host::Instance().WorkerCount());
    EXPECT_EQ(Appended().size(), 10u);
}

TEST_F(DoubleAndCollectOdd, DeniedWriteCheckAborts) {
    auto& host = Host::Instance();
    struct Case {
        const char* name;
        uint32_t outputFlags;  // added to Output's handle version
        bool stale;            // the container's version moved on
        bool allowDenied;      // the host allows after all
        bool aborts;
        // Tells whether the job calls the host's write check at all. Flags 1 and 4 concern reading
        // and disposing, so an output write goes ahead without asking.
        bool hostAsked;
    };
    const Case cases[] = {
        {"stale handle", 0, true, false, true, true},
        {"write denied", 2, false, false, true, true},
        {"read denied only", 1, false, false, false, false},
        {"dispose denied only", 4, false, false, false, false},
        {"stale, host allows", 0, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags and staleness stay with a handle, so each case starts from a new one. All changes
        // to it come before MakeJob picks it up.
        outputSafety = host.CreateHandle();
        outputSafety.version |= c.outputFlags;
        if (c.stale) host.InvalidateHandle(outputSafety);
        host.AllowDeniedChecks(c.allowDenied);
        Resize(100);
        // The counter runs on across tests and cases, so only the difference counts.
        const int64_t checksBefore = host.WriteChecksCalled();
        if (c.aborts) {
            const HostAbort abort = RunExpectingAbort(MakeJob(), 100);
            EXPECT_EQ(abort.typeName(), "System.InvalidOperationException");
            EXPECT_EQ(abort.message(), kAccessDenied);
            EXPECT_EQ(std::count(output.begin(), output.end(), kPoison), 100);  // the check precedes every store
        } else {
            Run(MakeJob(), 100);
            for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(output[static_cast<size_t>(i)], 2 * i);
        }
        const int64_t checks = host.WriteChecksCalled() - checksBefore;
        if (!c.hostAsked) {
            EXPECT_EQ(checks, 0);
        } else if (!c.aborts) {
            EXPECT_EQ(checks, 100);  // once per output write; the list is fine
        } else {
            // How many workers have asked before the run stops depends on timing, so only the
            // lower bound is fixed.
            EXPECT_GE(checks, 1);
        }
        host.AllowDeniedChecks(false);
    }
}

// Index 0 is even and appends nothing, so its output is written. Index 1 is refused at its append,
// before its output write. The length stays 0 because the check comes before the reservation,
// unlike with a full list, where the reservation stays.
TEST_F(DoubleAndCollectOdd, DeniedListCheckAbortsAtTheFirstAppend) {
    Host::Instance().InvalidateHandle(listSafety);
    Resize(10);
    RunOptions options;
    options.workers = 1;
    const HostAbort abort = RunExpectingAbort(MakeJob(), 10, options);
    EXPECT_EQ(abort.message(), kAccessDenied);
    EXPECT_EQ(output[0], 0);
    EXPECT_EQ(output[1], kPoison);
    EXPECT_EQ(list.length, 0);
}

// The list of one slot overflows at the second odd index. The second run then has to cover all
// 5000 indices and append the 2500 odd ones, so nothing left in the host by the abort may hold it
// back.
TEST_F(DoubleAndCollectOdd, RunAfterAnAbortIsComplete) {
    Resize(5000, 1);
    EXPECT_THROW(Run(MakeJob(), 5000), HostAbort);
    Resize(5000);
    Run(MakeJob(), 5000);
    for (int32_t i = 0; i < 5000; ++i) ASSERT_EQ(output[static_cast<size_t>(i)], 2 * i);
    EXPECT_EQ(Appended().size(), 2500u);
}

// --- initialisation ----------------------------------------------------------------

std::set<std::string> Names(std::initializer_list<Kovrel::Host::HostFunction> ids) {
    // The enum values index the name table directly, so both must keep the same order.
    std::set<std::string> names;
    for (auto id : ids) names.insert(Kovrel::Host::kHostFunctionNames[id]);
    return names;
}

TEST(Initialization, EachDeliverableAsksForTheFunctionsItsModulesUse) {
    using namespace Kovrel::Host;
    const auto updateJob = Names({kBurstAbort, kGetWorkStealingRange, kPatchBufferMinMaxRanges,
                                  kCheckWriteAndThrowNoEarlyOut, kCheckReadAndThrowNoEarlyOut});
    const auto textContainers =
        Names({kBurstAbort, kCheckWriteAndThrowNoEarlyOut, kCheckReadAndThrowNoEarlyOut, kCheckDeallocateAndThrow,
               kCreateSafetyHandle, kReleaseSafetyHandle, kGetTempMemoryHandle, kIsTempMemoryHandle, kIsDefaultValue,
               kSetBumpSecondaryVersionOnScheduleWrite, kMallocTracked, kFreeTracked, kGetOrCreateSharedMemory,
               kGetThreadIndexCount, kNewStaticSafetyId});
    std::set<std::string> everything(std::begin(kHostFunctionNames), std::end(kHostFunctionNames));

    const std::map<std::string, std::set<std::string>> expected = {
        {"kovrelcore", everything},       // plain, quaternion, shake (hash) and string (text containers) jobs
        {"kovrelcore_dbg", everything},
        {"kovreltext", textContainers},   // text entries; easing and vibration ask only for the abort
        {"kovrelease", Names({kBurstAbort})},
        {"kovreltestjobs", updateJob},
    };
    for (const auto& [name, names] : expected) {
        SCOPED_TRACE(name);
        const Deliverable& library = Deliverable::Load(name);
        const auto& asked = library.resolvedNames();
        EXPECT_FALSE(asked.empty());
        // Turning the names into a set drops their order and repeats. Equality works both ways: a
        // function asked for needlessly fails just like a missing one.
        EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()), names);
        EXPECT_EQ(&Deliverable::Load(name), &library);  // loaded once
    }
}

TEST(Initialization, ResolverServesEveryHostFunctionAndNothingElse) {
    for (const char* name : Kovrel::Host::kHostFunctionNames) EXPECT_NE(Host::Resolve(name), nullptr) << name;
    EXPECT_EQ(Host::Resolve("Unity.Jobs.LowLevel.Unsafe.JobsUtility::Schedule"), nullptr);
    // The trailing space checks that names are matched exactly.
    EXPECT_EQ(Host::Resolve("burst_abort "), nullptr);
    EXPECT_EQ(Host::Resolve(""), nullptr);
    const auto all = Host::Instance().ResolvedNames();
    // Refused names are logged too, so the last entry is the one asked for just above. Another
    // Resolve call in between would break this.
    EXPECT_EQ(all.back(), "");
}

TEST(Initialization, DeliverablesShareOneBlockPerKey) {
    // A library loads once per process and its requests stay in the host's log. Loading here makes
    // the test work alone as well as after others.
    Deliverable::Load("kovrelcore");
    Deliverable::Load("kovreltext");
    Deliverable::Load("kovrelcore_dbg");
    std::map<std::pair<uint64_t, uint64_t>, std::set<void*>> blocks;
    std::map<std::pair<uint64_t, uint64_t>, int> requests;
    for (const auto& r : Host::Instance().SharedMemoryRequests()) {
        blocks[{r.key.u64_0, r.key.u64_1}].insert(r.block);
        ++requests[{r.key.u64_0, r.key.u64_1}];
    }
    // Two addresses for one key would mean that libraries hold separate copies of state they are
    // meant to share.
    for (const auto& [key, pointers] : blocks) EXPECT_EQ(pointers.size(), 1u) << std::hex << key.first;

    using namespace Kovrel::SharedMemoryKeys;
    const std::pair<uint64_t, uint64_t> table{kAllocatorTableKey.u64_0, kAllocatorTableKey.u64_1};
    const std::pair<uint64_t, uint64_t> textId{kNativeTextSafetyIdKey.u64_0, kNativeTextSafetyIdKey.u64_1};
    const std::pair<uint64_t, uint64_t> threads{kThreadIndexCountKey.u64_0, kThreadIndexCountKey.u64_1};
    // The three libraries loaded above account for three requests. The bound is open upwards
    // because other tests may have loaded more libraries.
    EXPECT_GE(requests[table], 3);  // one per deliverable with shared statics
    EXPECT_GE(requests[textId], 3);
    // Fatal, because begin() of an empty set must not be dereferenced on the next line.
    ASSERT_EQ(blocks[table].size(), 1u);
    EXPECT_EQ(*blocks[table].begin(), static_cast<void*>(Host::Instance().AllocatorTable()));
    ASSERT_EQ(blocks[threads].size(), 1u);
    EXPECT_EQ(*static_cast<int32_t*>(*blocks[threads].begin()), Host::Instance().WorkerCount());
    ASSERT_EQ(blocks[textId].size(), 1u);
    EXPECT_GE(*static_cast<int32_t*>(*blocks[textId].begin()), 1);
}

TEST(Initialization, NativeTextSafetyIdIsMadeOnceForAllDeliverables) {
    for (const char* name : {"kovrelcore", "kovrelcore_dbg", "kovreltext", "kovrelease", "kovreltestjobs"})
        Deliverable::Load(name);
    const auto names = Host::Instance().StaticSafetyIdNames();
    // Whichever library needs the id first creates it, and later ones must find it in the shared
    // block. A count of 2 would mean a library made its own.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Unity.Collections.NativeText"), 1);
}

}  // namespace
