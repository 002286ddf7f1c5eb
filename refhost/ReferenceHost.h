// The reference host: what an engine gives a Kovrel deliverable, written for
// the tests, benchmarks and the demo.
//
// It loads a deliverable with dlopen, hands Kovrel_Initialize a resolver that
// serves every host function of the interface, and runs update entries as a
// parallel-for on a pool of worker threads that is started once and kept.
//
// Failures come back as C++ exceptions: burst_abort and a denied safety check
// throw HostAbort (exception type name + message) on the worker, and
// RunParallelFor rethrows the first one on the calling thread after every
// worker has stopped.
//
// Everything here is process-wide (the resolver is a plain C function), so
// Host is a singleton; tests reset what they change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "host/HostTypes.h"
#include "kovrel/entries.h"

namespace refhost {

// Where the job data of every update job holds Output's writable range (the
// fields PatchBufferMinMaxRanges narrows): Output at the same offset in every
// instance, minIndex and maxIndex inside it.
inline constexpr size_t kOutputMinIndexOffset =
    offsetof(Kovrel::FloatUpdateJob, Output) + offsetof(Kovrel::NativeArray<float>, minIndex);
inline constexpr size_t kOutputMaxIndexOffset =
    offsetof(Kovrel::FloatUpdateJob, Output) + offsetof(Kovrel::NativeArray<float>, maxIndex);

using Kovrel::AllocatorBlock;
using Kovrel::AllocatorFunction;
using Kovrel::AllocatorTableEntry;
using Kovrel::AtomicSafetyHandle;
using Kovrel::Hash128;
using Kovrel::Quaternion;

// Raised by burst_abort and by a denied safety check.
class HostAbort : public std::exception {
public:
    HostAbort(std::string typeName, std::string message);
    const char* what() const noexcept override { return what_.c_str(); }
    const std::string& typeName() const { return typeName_; }
    const std::string& message() const { return message_; }

private:
    std::string typeName_;
    std::string message_;
    std::string what_;  // "typeName: message"
};

// The parallel-for entry signature shared by every update entry.
using UpdateEntry = KovrelMotionUpdateJobFn;

// A loaded deliverable ("kovrelcore", "kovrelcore_dbg", "kovreltext",
// "kovrelease", or the tests' "kovreltestjobs"). Loading initialises it with
// the host's resolver. A deliverable stays loaded for the life of the process;
// loading the same name again returns the same library.
class Deliverable {
public:
    static const Deliverable& Load(std::string_view name);

    // dlsym; throws std::runtime_error when the symbol is missing.
    void* Symbol(const char* name) const;
    // The entry as Fn: a function pointer type, or a type constructed from
    // the address (testing_support::PublicEntry).
    template <class Fn>
    Fn Entry(const char* name) const {
        if constexpr (std::is_pointer_v<Fn>) {
            return reinterpret_cast<Fn>(Symbol(name));
        } else {
            return Fn(Symbol(name));
        }
    }

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }

    // Names the resolver was asked while this deliverable initialised, in order.
    const std::vector<std::string>& resolvedNames() const { return resolvedNames_; }

    Deliverable(std::string name, std::string path);

private:
    std::string name_;
    std::string path_;
    void* handle_ = nullptr;
    std::vector<std::string> resolvedNames_;
};

// Full path of a deliverable's .so in the build tree.
std::string DeliverablePath(std::string_view name);

struct RunOptions {
    int workers = 0;             // 0 = every worker of the pool
    int32_t rangeSize = 0;       // indices per work-stealing range; 0 = length / (16 x workers), at least 1
    bool restrictOutput = true;  // PatchBufferMinMaxRanges narrows Output to the range
    size_t outputMinOffset = kOutputMinIndexOffset;  // where the job data holds Output's lowest writable index
    size_t outputMaxOffset = kOutputMaxIndexOffset;  // ... and the highest
};

struct AllocatorStats {
    int64_t liveBlocks = 0;
    int64_t liveBytes = 0;
    int64_t allocations = 0;  // successful MallocTracked calls so far
    int64_t frees = 0;        // FreeTracked calls so far
};

struct HashAppend {
    std::vector<uint8_t> bytes;  // the count x elementSize bytes appended
    int32_t startIndex = 0;
    int32_t count = 0;
    int32_t elementSize = 0;
};

struct SharedMemoryRequest {
    Hash128 key{};
    uint32_t size = 0;
    uint32_t alignment = 0;
    void* block = nullptr;
};

using HashFunction = void (*)(const void* data, int32_t startIndex, int32_t count, int32_t elementSize, Hash128* hash);

class Host {
public:
    static Host& Instance();

    // The resolver handed to Kovrel_Initialize: serves all nineteen names.
    static void* Resolve(const char* name);
    // Every name asked so far, in order, across all deliverables.
    std::vector<std::string> ResolvedNames() const;

    // --- jobs ------------------------------------------------------------
    int WorkerCount() const;  // size of the pool (hardware threads)
    // Runs entry as a parallel-for over [0, length): worker j gets jobIndex j
    // and its own copy of the jobDataSize bytes at jobData. Ranges of
    // rangeSize indices come from worker j's own contiguous slice (the j-th of
    // `workers`) first, then are stolen from the other slices. A temporary scope
    // is open for the run and closed after it. Rethrows the first failure.
    void RunParallelFor(UpdateEntry entry, const void* jobData, size_t jobDataSize, int32_t length,
                        const RunOptions& options = {});
    // Blocks of temporary memory the last run left behind (freed when its scope closed).
    int64_t LastRunTempBlocksLeft() const;

    // --- memory ----------------------------------------------------------
    AllocatorStats Stats(int32_t allocator) const;  // allocator index 2..63
    int64_t TotalAllocations() const;               // successful MallocTracked calls, all allocators
    // The k-th MallocTracked call from now (k >= 1) returns null; 0 disarms.
    void FailAllocation(int64_t k);
    // Opens a temporary scope (allocator 2) on top of the current one;
    // CloseTempScope frees what is left in it and returns the block count.
    void OpenTempScope();
    int64_t CloseTempScope();
    class TempScope {
    public:
        TempScope() { Host::Instance().OpenTempScope(); }
        ~TempScope() { if (!closed_) Host::Instance().CloseTempScope(); }
        int64_t Close() { closed_ = true; return Host::Instance().CloseTempScope(); }
        TempScope(const TempScope&) = delete;
        TempScope& operator=(const TempScope&) = delete;
    private:
        bool closed_ = false;
    };
    // The shared allocator table (256 entries); created on first use.
    AllocatorTableEntry* AllocatorTable();
    void InstallAllocator(uint16_t index, AllocatorFunction function, void* state, uint16_t version = 0);
    void UninstallAllocator(uint16_t index);

    // --- safety handles --------------------------------------------------
    // A handle to a live container of the host (its own version word).
    AtomicSafetyHandle CreateHandle();
    // Bumps the handle's version word: the handle no longer matches.
    void InvalidateHandle(const AtomicSafetyHandle& handle);
    // When set, denied checks return instead of throwing (the host "allows after all").
    void AllowDeniedChecks(bool allow);
    int64_t ReadChecksCalled() const;   // calls of CheckReadAndThrowNoEarlyOut
    int64_t WriteChecksCalled() const;  // calls of CheckWriteAndThrowNoEarlyOut
    int64_t DeallocateChecksCalled() const;  // calls of CheckDeallocateAndThrow
    std::vector<std::string> StaticSafetyIdNames() const;  // NewStaticSafetyId calls, in order

    // --- shared memory ---------------------------------------------------
    std::vector<SharedMemoryRequest> SharedMemoryRequests() const;

    // --- hash ------------------------------------------------------------
    static void DefaultHash(const void* data, int32_t startIndex, int32_t count, int32_t elementSize, Hash128* hash);
    void SetHashFunction(HashFunction function);  // nullptr restores DefaultHash
    void RecordHashAppends(bool record);          // off by default
    std::vector<HashAppend> HashAppends() const;
    void ClearHashAppends();

    // --- quaternion --------------------------------------------------------
    // Unclamped interpolation along the shorter arc, normalised.
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);

    struct State;

private:
    Host();
    std::unique_ptr<State> state_;
};

}  // namespace refhost
