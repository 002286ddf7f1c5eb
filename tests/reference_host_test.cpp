// The reference host's own services, which every other test relies on: the
// ranges and job data copies of a parallel-for run, tracked memory and its
// scopes, safety handles, the deterministic hash and the quaternion lerp.
// Driven through the host functions a deliverable resolves, from a probe
// entry of this file (no deliverable involved).
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "host/HostFunctions.h"
#include "host/SharedMemoryKeys.h"
#include "refhost/ReferenceHost.h"
#include "testing/CoreEntries.h"

namespace {

using refhost::Host;
using refhost::HostAbort;
using refhost::RunOptions;
using testing_support::Bits;

// Looks up the name stored for the id and resolves it to an address. The cast isn't checked, so Fn
// has to be the signature that belongs to this id; a wrong pair compiles and then calls through
// the wrong type.
template <class Fn>
Fn HostFunction(Kovrel::Host::HostFunction id) {
    return reinterpret_cast<Fn>(Host::Resolve(Kovrel::Host::kHostFunctionNames[id]));
}

// --- the reference host's ranges and job data copies ----------------------------------------

// Job data of the probe entry: a tag the copies must carry, Output's range at 68 and 72.
struct ProbeJob {
    // Filled with a known pattern before a run, so a worker can tell that its copy carries the
    // caller's bytes. Its 68 bytes also push minIndex to offset 68.
    uint8_t tag[68];
    int32_t minIndex;  // 68
    int32_t maxIndex;  // 72
    int32_t abortOnFirstRange;
};
static_assert(offsetof(ProbeJob, minIndex) == 68 && offsetof(ProbeJob, maxIndex) == 72);

// One range as a worker saw it: begin and end as handed out, with end exclusive, and minIndex and
// maxIndex as read back from that worker's job data after the patch, with maxIndex inclusive.
struct ProbeRange {
    int32_t begin, end, minIndex, maxIndex, jobIndex;
};
// Shared by all workers of a run, which write to it under the mutex. The tests read it without the
// lock, after RunParallelFor has returned or thrown.
struct ProbeRecord {
    std::mutex mutex;
    std::vector<int32_t> jobIndices;
    // A set of addresses: if two workers were given the same copy, it would hold fewer entries
    // than there were workers.
    std::set<const void*> copies;
    std::vector<ProbeRange> ranges;
    int tagMismatches = 0;
    const ProbeJob* original = nullptr;
};
// The entry receives nothing but the host's arguments, and its job data is a copy, so it reaches
// the record through this pointer. One pointer serves the whole process, so probe runs must not
// overlap.
ProbeRecord* g_probe = nullptr;

// Runs once per worker. It notes the call first, then takes ranges until none are left, so a
// worker that gets no range still shows up in jobIndices.
void ProbeEntry(void* jobData, void* /*additionalPtr*/, void* patchData, void* ranges, int32_t jobIndex) {
    using namespace Kovrel::Host;
    // Function-local statics are initialised once even when several workers enter together, so the
    // lookups need no lock of their own.
    static const auto getRange = HostFunction<GetWorkStealingRangeFn>(kGetWorkStealingRange);
    static const auto patch = HostFunction<PatchBufferMinMaxRangesFn>(kPatchBufferMinMaxRanges);
    static const auto abort = HostFunction<BurstAbortFn>(kBurstAbort);
    auto* job = static_cast<ProbeJob*>(jobData);
    {
        std::lock_guard<std::mutex> lock(g_probe->mutex);
        g_probe->jobIndices.push_back(jobIndex);
        g_probe->copies.insert(jobData);
        // The comparison adds 0 or 1, so the field counts workers whose copy differs from the
        // original, not differing bytes.
        g_probe->tagMismatches += std::memcmp(job->tag, g_probe->original->tag, sizeof(job->tag)) != 0;
    }
    int32_t begin = 0, end = 0;
    while (getRange(ranges, jobIndex, &begin, &end)) {
        // The patch takes a start and a count, not an end. For the range 25 to 50 it gets 25 and
        // 25, and the job data must then hold 25 and 49.
        patch(patchData, jobData, begin, end - begin);
        {
            std::lock_guard<std::mutex> lock(g_probe->mutex);
            // The indices are read from the worker's own copy before the next turn of the loop
            // patches them again.
            g_probe->ranges.push_back({begin, end, job->minIndex, job->maxIndex, jobIndex});
        }
        // The abort comes after the range is recorded, so an aborting worker leaves exactly one
        // entry in ranges. The abort test counts on that for its upper bound.
        if (job->abortOnFirstRange != 0) abort("System.ArgumentException", "probe");
    }
}

// Owns both the record and the caller's job data. The global pointer and record.original point
// into this object, so it has to stay alive and in place until the run ends.
struct ProbeRun {
    ProbeRecord record;
    ProbeJob job{};
    void Run(int32_t length, const RunOptions& options, bool abortOnFirstRange = false) {
        // Gives 1, 8, 15 and so on, wrapping at 256: i = 36 gives 253, i = 37 gives 4. The 68
        // bytes are all different and none is zero, so a shifted, cut or zeroed copy doesn't
        // match.
        for (size_t i = 0; i < sizeof(job.tag); ++i) job.tag[i] = static_cast<uint8_t>(i * 7 + 1);
        // Ranges start at 0 or above, so -5 and -6 can't come from a patch. Finding them later
        // proves that nothing was written there.
        job.minIndex = -5;
        job.maxIndex = -6;
        job.abortOnFirstRange = abortOnFirstRange;
        record.original = &job;
        // Must be set before the run starts, because the workers go through it at once.
        g_probe = &record;
        Host::Instance().RunParallelFor(&ProbeEntry, &job, sizeof(job), length, options);
    }
};

TEST(ReferenceHostRanges, WorkersGetOwnCopiesAndDisjointRangesCoveringTheRun) {
    const int poolSize = Host::Instance().WorkerCount();
    EXPECT_GE(poolSize, 2);
    struct Case {
        int workers;
        int32_t rangeSize;
        int32_t length;
        bool restrictOutput;
        int expectedWorkers;
        int32_t expectedRangeSize;  // 0: not checked
    };
    // Worker count 0 means the whole pool, and a count above the pool is cut to it. Range size 0
    // lets the host choose length / (16 * workers), but at least 1: 1200 / 48 = 25, while 3 / 16 =
    // 0 becomes 1.
    const Case cases[] = {
        {0, 0, 100000, true, poolSize, std::max(1, 100000 / (16 * poolSize))},
        {3, 0, 1200, true, 3, 25},
        {2, 7, 100, false, 2, 7},
        {poolSize + 5, 1, 50, true, poolSize, 1},
        {0, 0, 0, true, poolSize, 0},
        {1, 0, 3, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "workers " << c.workers << " length " << c.length);
        RunOptions options;
        options.workers = c.workers;
        options.rangeSize = c.rangeSize;
        options.restrictOutput = c.restrictOutput;
        // A new record for each case, so indices, copies and ranges of one run don't mix with the
        // next.
        ProbeRun run;
        run.Run(c.length, options);
        ProbeRecord& r = run.record;

        // Workers arrive in no fixed order. After sorting, the list must be exactly 0, 1, 2 and so
        // on, so both a missing and a repeated index fail.
        std::vector<int32_t> indices = r.jobIndices;
        std::sort(indices.begin(), indices.end());
        std::vector<int32_t> expectedIndices(static_cast<size_t>(c.expectedWorkers));
        std::iota(expectedIndices.begin(), expectedIndices.end(), 0);
        EXPECT_EQ(indices, expectedIndices);  // every worker called once, length 0 included
        EXPECT_EQ(r.copies.size(), static_cast<size_t>(c.expectedWorkers));
        EXPECT_EQ(r.copies.count(&run.job), 0u);
        EXPECT_EQ(r.tagMismatches, 0);
        EXPECT_EQ(run.job.minIndex, -5);  // the caller's job data is never patched

        // Once sorted by begin, each range must start where the previous one ended, which rules
        // out gaps and overlaps in one pass. Length 100 in steps of 7 gives 14 full ranges up to
        // 98, then 98 to 100.
        std::sort(r.ranges.begin(), r.ranges.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
        int32_t next = 0;
        for (const ProbeRange& range : r.ranges) {
            EXPECT_EQ(range.begin, next);
            EXPECT_LT(range.begin, range.end);
            // The range that reaches the end of the run may be shorter than the rest, so its size
            // isn't compared.
            if (c.expectedRangeSize != 0 && range.end != c.length) {
                EXPECT_EQ(range.end - range.begin, c.expectedRangeSize);
            }
            // Without restrictOutput the patch call must leave the job data alone, so the values
            // set by Run are still there.
            EXPECT_EQ(range.minIndex, c.restrictOutput ? range.begin : -5);
            EXPECT_EQ(range.maxIndex, c.restrictOutput ? range.end - 1 : -6);
            next = range.end;
        }
        // Catches a run that stops early. For length 0 the loop body never runs and next stays 0.
        EXPECT_EQ(next, c.length);
    }
}

TEST(ReferenceHostRanges, AbortStopsTheRunAndIsRethrownOnTheCaller) {
    auto& host = Host::Instance();
    RunOptions options;
    // A million ranges of one index leave plenty of work when the first abort happens, so a host
    // that kept handing out ranges would exceed the bound below.
    options.rangeSize = 1;
    ProbeRun run;
    try {
        run.Run(1000000, options, true);
        FAIL() << "no abort";
    } catch (const HostAbort& abort) {
        EXPECT_EQ(abort.typeName(), "System.ArgumentException");
        EXPECT_EQ(abort.message(), "probe");
        EXPECT_STREQ(abort.what(), "System.ArgumentException: probe");
    }
    // Each worker aborts on its first range, and no range is handed out after an abort.
    EXPECT_LE(run.record.ranges.size(), static_cast<size_t>(host.WorkerCount()));
    // An abort stops the ranges, not the calls: each worker of the pool still enters the entry
    // once.
    EXPECT_EQ(run.record.jobIndices.size(), static_cast<size_t>(host.WorkerCount()));
}

// These calls bypass ProbeRun, so g_probe isn't set for them. They have to be refused before any
// worker enters the probe.
TEST(ReferenceHostRanges, RejectsRunsItCannotServe) {
    auto& host = Host::Instance();
    ProbeJob job{};
    EXPECT_THROW(host.RunParallelFor(&ProbeEntry, &job, sizeof(job), -1), std::invalid_argument);
    EXPECT_THROW(host.RunParallelFor(nullptr, &job, sizeof(job), 1), std::invalid_argument);
    EXPECT_THROW(host.RunParallelFor(&ProbeEntry, &job, 70, 1), std::invalid_argument);  // max at 72 lies outside
}

// --- the reference host's memory -----------------------------------------------------------------

using MallocFn = Kovrel::Host::MallocTrackedFn;
using FreeFn = Kovrel::Host::FreeTrackedFn;

TEST(ReferenceHostMemory, TemporaryBlocksBelongToTheInnermostScope) {
    auto& host = Host::Instance();
    const auto malloc = HostFunction<MallocFn>(Kovrel::Host::kMallocTracked);
    const auto free = HostFunction<FreeFn>(Kovrel::Host::kFreeTracked);
    // The counters belong to the shared host and carry over from earlier tests, so the checks
    // compare differences with this snapshot.
    const auto before = host.Stats(2);

    Host::TempScope outer;
    void* kept = malloc(100, 16, 2, 0);
    void* outerLeft = malloc(8, 8, 2, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kept) % 16, 0u);
    {
        Host::TempScope inner;
        void* a = malloc(64, 64, 2, 0);
        void* b = malloc(1, 4, 2, 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
        // Two blocks from each scope: kept, outerLeft, a and b.
        EXPECT_EQ(host.Stats(2).liveBlocks, before.liveBlocks + 4);
        free(a, 2);  // freed blocks leave their scope
        // Close is called by hand for its result, the number of blocks it had to release. It
        // counts b alone, since a was freed before.
        EXPECT_EQ(inner.Close(), 1);  // b
        (void)b;
    }
    EXPECT_EQ(host.Stats(2).liveBlocks, before.liveBlocks + 2);
    free(kept, 2);
    EXPECT_EQ(outer.Close(), 1);
    (void)outerLeft;
    const auto after = host.Stats(2);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.allocations, before.allocations + 4);
    // Just the two explicit calls count as frees. The blocks released by closing a scope, b and
    // outerLeft, leave the live counters but don't raise this one.
    EXPECT_EQ(after.frees, before.frees + 2);
}

TEST(ReferenceHostMemory, InjectedFailureCountsEveryCall) {
    auto& host = Host::Instance();
    const auto malloc = HostFunction<MallocFn>(Kovrel::Host::kMallocTracked);
    const auto free = HostFunction<FreeFn>(Kovrel::Host::kFreeTracked);
    // Makes the third tracked allocation from here return null. The count runs across allocators:
    // the call on 5 is the second, so the next one on 4 fails, and the one after it succeeds
    // again.
    host.FailAllocation(3);
    void* first = malloc(16, 16, 4, 0);
    void* second = malloc(16, 16, 5, 0);
    void* third = malloc(16, 16, 4, 0);
    void* fourth = malloc(16, 16, 4, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    free(first, 4);
    free(second, 5);
    free(fourth, 4);
    host.FailAllocation(1);
    host.FailAllocation(0);  // disarmed
    void* fifth = malloc(16, 16, 4, 0);
    EXPECT_NE(fifth, nullptr);
    free(fifth, 4);
    // Compared with 0 and not with a snapshot, so a block left on allocator 4 by an earlier test
    // in the same process fails here too.
    EXPECT_EQ(host.Stats(4).liveBlocks, 0);
}

TEST(ReferenceHostMemory, BadFreesAreReported) {
    const auto malloc = HostFunction<MallocFn>(Kovrel::Host::kMallocTracked);
    const auto free = HostFunction<FreeFn>(Kovrel::Host::kFreeTracked);
    int local = 0;
    EXPECT_THROW(free(&local, 4), HostAbort);
    void* p = malloc(32, 16, 4, 0);
    // The refused free must leave the block alive, or the correct one that follows would be
    // reported as a double free.
    EXPECT_THROW(free(p, 5), HostAbort);  // another allocator's block
    free(p, 4);
    try {
        free(p, 4);
        FAIL() << "double free not reported";
    } catch (const HostAbort& abort) {
        EXPECT_EQ(abort.typeName(), "System.InvalidOperationException");
    }
    free(nullptr, 4);  // nothing to free
}

TEST(ReferenceHostMemory, RunClosesItsScopeAndReportsWhatWasLeft) {
    // Static so that the lambda can use it without a capture. A lambda with captures wouldn't
    // convert to the plain function pointer the host takes.
    static const auto malloc = HostFunction<MallocFn>(Kovrel::Host::kMallocTracked);
    auto& host = Host::Instance();
    const auto before = host.Stats(2);
    auto leaking = [](void*, void*, void*, void*, int32_t jobIndex) {
        malloc(48, 16, 2, 0);
        // Worker 0 aborts after its allocation, so its block is among those left behind.
        if (jobIndex == 0) HostFunction<Kovrel::Host::BurstAbortFn>(Kovrel::Host::kBurstAbort)("T", "m");
    };
    int32_t jobData = 0;
    RunOptions options;
    options.workers = 2;
    // The job data is just 4 bytes long and has no room for an index range at 68 and 72, so the
    // range must not be patched.
    options.restrictOutput = false;
    EXPECT_THROW(host.RunParallelFor(leaking, &jobData, sizeof(jobData), 10, options), HostAbort);
    // One block from each of the two workers, the aborted one included. The count stays readable
    // although the run ended in an exception.
    EXPECT_EQ(host.LastRunTempBlocksLeft(), 2);
    EXPECT_EQ(host.Stats(2).liveBlocks, before.liveBlocks);
}

// A list growing through the same sizes on every call (what GetSymbols does
// for a long text) must reuse the memory the last call released: the heap
// must not grow with the number of calls.
TEST(ReferenceHostMemory, ReleasedBlocksAreReusedAtTheSameSize) {
    const auto malloc = HostFunction<MallocFn>(Kovrel::Host::kMallocTracked);
    const auto free = HostFunction<FreeFn>(Kovrel::Host::kFreeTracked);
    constexpr int64_t kRecord = 4098;  // a 4096-byte symbol record, alignment 2
    // The allocator of the C library serves big blocks by mapping them separately, so the sum
    // covers both its heap area and the mapped bytes.
    const auto heapBytes = [] {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<int64_t>(info.arena + info.hblkhd);
    };
    const auto growList = [&] {
        // One call asks for 256, 512, 1024 and 2048 records, 3840 in all or about 15.7 MB, with
        // the old and the new block alive together at each step.
        void* list = malloc(256 * kRecord, 2, 4, 0);
        for (int64_t records = 512; records <= 2048; records *= 2) {
            void* grown = malloc(records * kRecord, 2, 4, 0);  // new memory first, then the old released
            free(list, 4);
            list = grown;
        }
        free(list, 4);
    };
    // The first calls fill the store of released blocks, so the baseline is taken once the sizes
    // have been seen.
    for (int call = 0; call < 3; ++call) growList();
    const int64_t settled = heapBytes();
    for (int call = 0; call < 30; ++call) growList();
    // The allowance is one block of the largest size, about 8.4 MB. Thirty calls without reuse
    // would add some 470 MB.
    EXPECT_LT(heapBytes() - settled, 2048 * kRecord) << "the heap grows with every call";
}

// A released block is handed out again only for a block whose alignment its
// address has.
TEST(ReferenceHostMemory, ReusedBlocksKeepTheAlignmentAskedFor) {
    const auto malloc = HostFunction<MallocFn>(Kovrel::Host::kMallocTracked);
    const auto free = HostFunction<FreeFn>(Kovrel::Host::kFreeTracked);
    for (const int32_t alignment : {32, 64, 128, 4096}) {
        std::vector<void*> loose;
        for (int k = 0; k < 8; ++k) loose.push_back(malloc(1000, 1, 4, 0));  // the same room at alignment 16
        // Releases blocks of the same size but no alignment demand first, so the aligned requests
        // that follow meet candidates whose addresses may not fit.
        for (void* p : loose) free(p, 4);
        for (int k = 0; k < 8; ++k) loose[k] = malloc(1000, alignment, 4, 0);
        for (void* p : loose) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(alignment), 0u) << alignment;
            free(p, 4);
        }
    }
}

TEST(ReferenceHostMemory, AllocatorTableEntries) {
    auto& host = Host::Instance();
    auto function = [](void*, Kovrel::AllocatorBlock*) -> int32_t { return 0; };
    int state = 0;
    host.InstallAllocator(70, function, &state, 3);
    // A reference into the table, not a copy, so the check after UninstallAllocator sees the entry
    // change.
    const auto& entry = host.AllocatorTable()[70];
    EXPECT_EQ(entry.function, static_cast<Kovrel::AllocatorFunction>(function));
    EXPECT_EQ(entry.state, &state);
    EXPECT_EQ(entry.version, 3);
    EXPECT_EQ(entry.installed, 1);
    host.UninstallAllocator(70);
    EXPECT_EQ(entry.installed, 0);
    // Valid indices run from 0 to 255; 256 is the first one outside.
    EXPECT_THROW(host.InstallAllocator(256, function, nullptr), std::out_of_range);
}

// --- the reference host's safety handles ---------------------------------------------------------

TEST(ReferenceHostSafety, HandlesFollowTheirVersionWords) {
    using namespace Kovrel::Host;
    auto& host = Host::Instance();
    const auto create = HostFunction<SafetyCreateFn>(kCreateSafetyHandle);
    const auto release = HostFunction<SafetyCheckFn>(kReleaseSafetyHandle);
    const auto checkRead = HostFunction<SafetyCheckFn>(kCheckReadAndThrowNoEarlyOut);
    const auto checkDeallocate = HostFunction<SafetyCheckFn>(kCheckDeallocateAndThrow);
    const auto getTemp = HostFunction<SafetyCreateFn>(kGetTempMemoryHandle);
    const auto isTemp = HostFunction<SafetyQueryFn>(kIsTempMemoryHandle);
    const auto isDefault = HostFunction<SafetyQueryFn>(kIsDefaultValue);

    Kovrel::AtomicSafetyHandle handle{};
    EXPECT_TRUE(isDefault(&handle));
    create(&handle);
    EXPECT_FALSE(isDefault(&handle));
    // The low three bits of a new handle's version are clear. They serve as flags, as the check
    // with bit 4 below shows.
    EXPECT_EQ(handle.version % 8, 0u);
    EXPECT_EQ(handle.version, *handle.versionNode);
    EXPECT_FALSE(isTemp(&handle));
    checkRead(&handle);
    checkDeallocate(&handle);
    Kovrel::AtomicSafetyHandle noDispose = handle;
    // Changes a copy. The original handle keeps its own version and still works until it is
    // released.
    noDispose.version |= 4;
    EXPECT_THROW(checkDeallocate(&noDispose), HostAbort);
    release(&handle);
    // The handle itself hasn't been touched since the check that passed; releasing it is enough to
    // make its version stale.
    EXPECT_THROW(checkRead(&handle), HostAbort);
    EXPECT_THROW(checkDeallocate(&handle), HostAbort);
    Kovrel::AtomicSafetyHandle none{};
    EXPECT_THROW(checkDeallocate(&none), HostAbort);

    Kovrel::AtomicSafetyHandle temp{};
    {
        Host::TempScope scope;
        getTemp(&temp);
        EXPECT_TRUE(isTemp(&temp));
        checkRead(&temp);
    }
    EXPECT_THROW(checkRead(&temp), HostAbort);  // the scope closed
    const int64_t before = host.ReadChecksCalled();
    // Lets a check that would throw return instead, while it is still counted. The switch lives in
    // the shared host, so it has to be turned off again for later tests.
    host.AllowDeniedChecks(true);
    checkRead(&temp);
    host.AllowDeniedChecks(false);
    EXPECT_EQ(host.ReadChecksCalled(), before + 1);
}

// --- the reference host's hash and quaternion ------------------------------------------------------

TEST(ReferenceHostHash, AppendsAreDeterministicAndSeeEveryByte) {
    using namespace Kovrel::Host;
    auto& host = Host::Instance();
    const auto compute = HostFunction<Hash128ComputeFromPtrFn>(kHash128ComputeFromPtr);
    // Feeds both values into one running state: the second call continues from what the first left
    // in h.
    auto hashOf = [&](uint32_t seed, double time) {
        Kovrel::Hash128 h{0, 0};
        compute(&seed, 0, 1, 4, &h);
        compute(&time, 0, 1, 8, &h);
        return std::make_pair(h.u64_0, h.u64_1);
    };
    EXPECT_EQ(hashOf(1, 0.5), hashOf(1, 0.5));
    EXPECT_NE(hashOf(1, 0.5), hashOf(2, 0.5));
    // The two zeros compare equal as numbers but differ in the sign bit, so the hash has to work
    // on bytes.
    EXPECT_NE(hashOf(1, 0.0), hashOf(1, -0.0));
    EXPECT_NE(hashOf(0, 0.0), std::make_pair(uint64_t{0}, uint64_t{0}));
    Kovrel::Hash128 a{1, 2}, b{1, 3};
    const uint8_t bytes[6] = {9, 8, 7, 6, 5, 4};
    // Start and count are in elements: start 1 and count 2 at size 2 skip 2 bytes and take 4,
    // namely 7, 6, 5, 4.
    compute(bytes, 1, 2, 2, &a);  // bytes 2..5
    compute(bytes, 1, 2, 2, &b);
    EXPECT_NE(a.u64_0 ^ a.u64_1, b.u64_0 ^ b.u64_1);  // the old state counts

    // The log is kept in the shared host, so it is emptied first; otherwise the size check could
    // count earlier appends.
    host.ClearHashAppends();
    host.RecordHashAppends(true);
    Kovrel::Hash128 c{0, 0};
    compute(bytes, 1, 2, 2, &c);
    host.RecordHashAppends(false);
    const auto appends = host.HashAppends();
    ASSERT_EQ(appends.size(), 1u);
    EXPECT_EQ(appends[0].bytes, (std::vector<uint8_t>{7, 6, 5, 4}));
    EXPECT_EQ(appends[0].startIndex, 1);
    EXPECT_EQ(appends[0].count, 2);
    EXPECT_EQ(appends[0].elementSize, 2);

    host.SetHashFunction([](const void*, int32_t, int32_t, int32_t, Kovrel::Hash128* h) { h->u64_0 = 42; });
    Kovrel::Hash128 d{0, 0};
    compute(bytes, 0, 1, 1, &d);
    // Withdrawn before the result is checked, so a failing check can't leave the replacement in
    // place for other tests.
    host.SetHashFunction(nullptr);
    EXPECT_EQ(d.u64_0, 42u);
    host.ClearHashAppends();
}


TEST(ReferenceHostQuaternion, LerpTakesTheShorterArcAndNormalises) {
    const auto lerp = HostFunction<Kovrel::Host::QuaternionLerpUnclampedFn>(Kovrel::Host::kQuaternionLerpUnclamped);
    const Kovrel::Quaternion identity{0, 0, 0, 1};
    const Kovrel::Quaternion quarterZ{0, 0, 0.70710677f, 0.70710677f};
    Kovrel::Quaternion r{};
    lerp(&identity, &quarterZ, 0.5f, &r);
    // r = (0, 0, 0.35355338, 0.85355338) / |r|
    const float z = 0.70710677f * 0.5f, w = 1.0f + (0.70710677f - 1.0f) * 0.5f;
    const float norm = std::sqrt(z * z + w * w);
    // Compared by bits, so a negative zero would fail although it equals zero as a number.
    EXPECT_EQ(Bits(r.x), 0u);
    EXPECT_EQ(Bits(r.z), Bits(z / norm));
    EXPECT_EQ(Bits(r.w), Bits(w / norm));

    // Its dot product with identity is negative, so a plain blend would take the long way round.
    // The lerp has to flip one side, which gives the same bits as quarterZ.
    const Kovrel::Quaternion negated{0, 0, -0.70710677f, -0.70710677f};  // the same rotation
    Kovrel::Quaternion s{};
    lerp(&identity, &negated, 0.5f, &s);
    EXPECT_EQ(Bits(s.z), Bits(r.z));
    EXPECT_EQ(Bits(s.w), Bits(r.w));

    const Kovrel::Quaternion zero{0, 0, 0, 0};
    // Length zero can't be normalised: a plain division would give NaN. The combined bits are 0
    // when all four parts are positive zero. The 2.0 also goes past the usual 0 to 1 range.
    lerp(&zero, &zero, 2.0f, &s);
    EXPECT_EQ(Bits(s.x) | Bits(s.y) | Bits(s.z) | Bits(s.w), 0u);
    const auto direct = Host::LerpUnclamped(identity, quarterZ, 0.5f);
    EXPECT_EQ(Bits(direct.w), Bits(r.w));
}

}  // namespace
