// The reference host: loading and initialising deliverables, the resolver,
// parallel-for runs on the worker pool, and the host functions of the job
// system, the safety handles, the hash and the quaternion.
//
// A run of RunParallelFor:
//
//   open a temporary scope
//   pool: worker j copies the job data, calls entry(copy, null, &patch, &ranges, j);
//         a HostAbort (or anything else) thrown out of the entry is caught,
//         kept if it is the first, and stops the ranges for everyone
//   close the temporary scope (frees what an abort left behind)
//   rethrow the first failure on the calling thread
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "host/HostFunctions.h"
#include "refhost/HostState.h"

#ifndef KOVREL_LIBRARY_DIR
// Fallback when the build names no directory: DeliverablePath("x") then gives "./libx.so", which
// dlopen resolves against the working directory. Because the path contains a slash, the system's
// library search path is not consulted.
#define KOVREL_LIBRARY_DIR "."
#endif

namespace refhost {

namespace {

constexpr const char kInvalidOperation[] = "System.InvalidOperationException";
constexpr const char kAccessDenied[] =
    "The Unity.Collections container has been deallocated or its access is denied";
constexpr const char kDisposeDenied[] =
    "The Unity.Collections container can not be deallocated: it is in use or its owner denies disposing it";

// These flags sit in the low three bits of a handle's version, never in the version word itself.
// With the word at 16, a handle version of 18 (16 + 2) may be read, since 18 & ~6 = 16, but not
// written, since 18 & ~5 = 18.
constexpr uint32_t kReadDenied = 1;
constexpr uint32_t kWriteDenied = 2;
constexpr uint32_t kDisposeDeniedBit = 4;
// Words start at 8 and move by 8, so their low three bits stay zero. The checks depend on this: a
// smaller step would let a version change look like a denial flag.
constexpr uint32_t kVersionStep = 8;

// Set by Host's constructor and owned by that Host. HostStateOf creates the Host when this is
// still null.
Host::State* g_state = nullptr;

// The resolver records into the loading deliverable's list while its
// Kovrel_Initialize runs on this thread.
thread_local std::vector<std::string>* t_recordingNames = nullptr;

// Version words are plain uint32_t reached through raw pointers in handles, hence the atomic
// builtins. The acquire load pairs with the release half of BumpVersion.
uint32_t LoadVersion(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
// One bump makes every handle that carries the old version stale, wherever its copies are, because
// all of them compare against this same word.
void BumpVersion(uint32_t* word) { __atomic_fetch_add(word, kVersionStep, __ATOMIC_ACQ_REL); }

uint32_t* NewVersionWord() {
    detail::SafetyState& s = detail::HostStateOf().safety;
    std::lock_guard<std::mutex> lock(s.mutex);
    // push_back on a deque leaves existing elements where they are, so addresses given out earlier
    // stay valid. A vector would move them when it grows.
    s.versionWords.push_back(kVersionStep);
    return &s.versionWords.back();
}

// --- host functions: jobs -----------------------------------------------------

[[noreturn]] void BurstAbort(const char* exceptionTypeName, const char* message) {
    // Null arguments become empty strings, since building a std::string from a null pointer is
    // undefined.
    throw HostAbort(exceptionTypeName != nullptr ? exceptionTypeName : "",
                    message != nullptr ? message : "");
}

// The worker's own slice first, then the others' in turn, starting with the
// next worker's (a jobIndex outside the pool only steals).
bool GetWorkStealingRange(void* ranges, int32_t jobIndex, int32_t* beginIndex, int32_t* endIndex) {
    auto* r = static_cast<detail::JobRanges*>(ranges);
    // The flag is looked at only when a range is asked for, so after a failure elsewhere a worker
    // still finishes the range it holds. Relaxed order is enough because no other data is read on
    // the strength of the flag.
    if (r->stopped.load(std::memory_order_relaxed)) return false;
    const int32_t count = r->sliceCount;
    const int32_t own = jobIndex >= 0 && jobIndex < count ? jobIndex : 0;
    for (int32_t k = 0; k < count; ++k) {
        detail::JobRanges::Slice& slice = r->slices[(own + k) % count];
        // A plain look first, so that visiting a drained slice does not write to its cache line
        // and its cursor does not keep climbing.
        if (slice.next.load(std::memory_order_relaxed) >= slice.end) continue;
        // Several workers can pass the look above for the same last chunk. With next = 4 and end =
        // 5, one gets chunk 4 and the other gets 5, which the test below turns away.
        const int64_t chunk = slice.next.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= slice.end) continue;
        // With length 10 and rangeSize 4, chunks 0, 1 and 2 become [0, 4), [4, 8) and [8, 10); the
        // min below cuts the last one short.
        const int64_t begin = chunk * r->rangeSize;
        *beginIndex = static_cast<int32_t>(begin);
        *endIndex = static_cast<int32_t>(std::min(begin + r->rangeSize, r->length));
        return true;
    }
    // Cursors only go up, so a slice found drained stays drained and one tour is enough. False
    // means that all chunks are handed out, not that the other workers have finished theirs.
    return false;
}

// Output's writable range in this worker's copy: [start, start + size - 1].
void PatchBufferMinMaxRanges(void* bufferRangePatchData, void* jobData, int32_t startIndex, int32_t rangeSize) {
    const auto* patch = static_cast<const detail::RangePatch*>(bufferRangePatchData);
    // With narrowing switched off, the copy keeps the range that came with the caller's job data.
    if (patch == nullptr || !patch->restrictOutput || jobData == nullptr) return;
    const int32_t minIndex = startIndex;
    // The maximum is inclusive: start 96 and size 32 give 96 .. 127. The sum is formed in 64 bits,
    // so start + size may pass the int32 limit before the 1 is taken off.
    const int32_t maxIndex = static_cast<int32_t>(static_cast<int64_t>(startIndex) + rangeSize - 1);
    // The offsets are bare byte positions, so memcpy avoids assuming alignment or type.
    // RunParallelFor has already checked that both fields lie inside the job data when narrowing
    // is on.
    std::memcpy(static_cast<char*>(jobData) + patch->minOffset, &minIndex, 4);
    std::memcpy(static_cast<char*>(jobData) + patch->maxOffset, &maxIndex, 4);
}

// This is the size of the whole pool, even when a run uses fewer workers, so it is an upper bound
// for the job indices of any run.
int32_t GetThreadIndexCount() { return detail::PoolSize(); }

// --- host functions: safety handles -------------------------------------------

// The inline rules of the deliverables, evaluated again here:
//   read  allowed: node != null && (version & ~6) == *node
//   write allowed: node != null && (version & ~5) == *node
bool Allowed(const AtomicSafetyHandle* h, uint32_t ignoredBits) {
    // One comparison finds both staleness and denial. A flag that is not ignored survives the
    // mask, and since the word's low three bits are zero, the two sides then differ.
    return h != nullptr && h->versionNode != nullptr && (h->version & ~ignoredBits) == LoadVersion(h->versionNode);
}

void CheckWriteAndThrowNoEarlyOut(const AtomicSafetyHandle* handle) {
    detail::SafetyState& s = detail::HostStateOf().safety;
    detail::Bump(detail::ThisThreadMemory().writeChecks);
    // The call was counted before the verdict, so denied checks appear in the statistics too. A
    // handle that only denies reading passes here, as that flag is masked out. With allowDenied
    // set even a null handle passes.
    if (Allowed(handle, kReadDenied | kDisposeDeniedBit) || s.allowDenied.load(std::memory_order_relaxed)) return;
    throw HostAbort(kInvalidOperation, kAccessDenied);
}

void CheckReadAndThrowNoEarlyOut(const AtomicSafetyHandle* handle) {
    detail::SafetyState& s = detail::HostStateOf().safety;
    detail::Bump(detail::ThisThreadMemory().readChecks);
    if (Allowed(handle, kWriteDenied | kDisposeDeniedBit) || s.allowDenied.load(std::memory_order_relaxed)) return;
    throw HostAbort(kInvalidOperation, kAccessDenied);
}

// Deallocation: denied for no container, a stale version ((version & ~7) !=
// *node) or the dispose-denied bit.
void CheckDeallocateAndThrow(const AtomicSafetyHandle* handle) {
    detail::SafetyState& s = detail::HostStateOf().safety;
    detail::Bump(detail::ThisThreadMemory().deallocateChecks);
    if (s.allowDenied.load(std::memory_order_relaxed)) return;
    // Staleness is tested before the dispose flag, so a handle with both problems reports the
    // access message. With the word at 16, version 12 fails here (12 & ~7 = 8), while version 20
    // passes and is refused by the flag test below.
    if (handle == nullptr || handle->versionNode == nullptr ||
        (handle->version & ~(kReadDenied | kWriteDenied | kDisposeDeniedBit)) != LoadVersion(handle->versionNode)) {
        throw HostAbort(kInvalidOperation, kAccessDenied);
    }
    if ((handle->version & kDisposeDeniedBit) != 0) throw HostAbort(kInvalidOperation, kDisposeDenied);
}

void CreateSafetyHandle(AtomicSafetyHandle* result) {
    // Each handle gets a word of its own, and its version equals the word's starting value, so it
    // begins with no flag set and all checks pass.
    uint32_t* word = NewVersionWord();
    *result = AtomicSafetyHandle{word, kVersionStep, 0};
}

void ReleaseSafetyHandle(const AtomicSafetyHandle* handle) {
    if (handle == nullptr || handle->versionNode == nullptr) throw HostAbort(kInvalidOperation, kAccessDenied);
    // The word is bumped but not freed, so a late check through a copy of this handle still reads
    // valid memory and finds a mismatch.
    BumpVersion(handle->versionNode);
}

void GetTempMemoryHandle(AtomicSafetyHandle* result) {
    // All temporary handles share this one word and carry the version it has now; a later bump
    // makes all of them stale together.
    uint32_t* word = &detail::HostStateOf().safety.tempVersion;
    *result = AtomicSafetyHandle{word, LoadVersion(word), 0};
}

bool IsTempMemoryHandle(const AtomicSafetyHandle* handle) {
    // Recognised by the word's address alone, so a temporary handle that has gone stale still
    // counts as one.
    return handle != nullptr && handle->versionNode == &detail::HostStateOf().safety.tempVersion;
}

bool IsDefaultValue(const AtomicSafetyHandle* handle) {
    static constexpr unsigned char kZero[sizeof(AtomicSafetyHandle)] = {};
    // Every byte of the handle is compared, so a handle with a version but no word is not a
    // default one. Null gives false.
    return handle != nullptr && std::memcmp(handle, kZero, sizeof(AtomicSafetyHandle)) == 0;
}

int32_t NewStaticSafetyId(const uint8_t* ownerTypeNameUtf8, int32_t byteCount) {
    // The name is built before the lock is taken, which keeps that allocation outside it. A null
    // or empty name still gets an id, and the same name registered twice gets two.
    detail::SafetyState& s = detail::HostStateOf().safety;
    std::string name;
    if (ownerTypeNameUtf8 != nullptr && byteCount > 0)
        name.assign(reinterpret_cast<const char*>(ownerTypeNameUtf8), static_cast<size_t>(byteCount));
    std::lock_guard<std::mutex> lock(s.mutex);
    s.staticIdNames.push_back(std::move(name));
    // The id is the list's size after the push, read under the same lock, so id n belongs to
    // element n - 1 and 0 is never given out.
    return static_cast<int32_t>(s.staticIdNames.size());  // 1, 2, 3, ...
}

void SetBumpSecondaryVersionOnScheduleWrite(const AtomicSafetyHandle* /*handle*/, bool /*value*/) {
    // The reference host schedules no jobs on containers: nothing to bump.
}

// --- host functions: hash and quaternion ------------------------------------------

void Hash128ComputeFromPtr(const void* data, int32_t startIndex, int32_t count, int32_t elementSize, Hash128* hash) {
    detail::HashState& h = detail::HostStateOf().hash;
    if (h.record.load(std::memory_order_relaxed)) {
        HashAppend append;
        append.startIndex = startIndex;
        append.count = count;
        append.elementSize = elementSize;
        const int64_t bytes = static_cast<int64_t>(count) * elementSize;
        // Input without usable bytes is still recorded with its three numbers, only with an empty
        // byte list.
        if (data != nullptr && bytes > 0 && startIndex >= 0) {
            const auto* first = static_cast<const uint8_t*>(data) + static_cast<int64_t>(startIndex) * elementSize;
            append.bytes.assign(first, first + bytes);
        }
        // The bytes were copied before locking, so concurrent callers wait only for the push.
        std::lock_guard<std::mutex> lock(h.mutex);
        h.appends.push_back(std::move(append));
    }
    // Loaded once into a local, so the null test and the call see the same pointer even if
    // SetHashFunction runs in between.
    HashFunction function = h.function.load(std::memory_order_acquire);
    (function != nullptr ? function : &Host::DefaultHash)(data, startIndex, count, elementSize, hash);
}

void QuaternionLerpUnclamped(const Quaternion* a, const Quaternion* b, float t, Quaternion* result) {
    *result = Host::LerpUnclamped(*a, *b, t);
}

// --- resolver table ------------------------------------------------------------------

struct ServedFunction {
    const char* name;
    void* address;
};

// A template because every host function has its own signature. Turning a function pointer into
// void* relies on the platform, as dlsym does too.
template <class Fn>
void* Address(Fn fn) { return reinterpret_cast<void*>(fn); }

const std::map<std::string, void*, std::less<>>& ServedFunctions() {
    using namespace Kovrel::Host;
    // Built on the first call, which the language makes thread-safe, and never destroyed, so
    // look-ups keep working during static destruction. After that it is only read and needs no
    // lock.
    static const auto* table = [] {
        auto* m = new std::map<std::string, void*, std::less<>>();
        const ServedFunction served[] = {
            {kHostFunctionNames[kBurstAbort], Address(&BurstAbort)},
            {kHostFunctionNames[kGetWorkStealingRange], Address(&GetWorkStealingRange)},
            {kHostFunctionNames[kPatchBufferMinMaxRanges], Address(&PatchBufferMinMaxRanges)},
            {kHostFunctionNames[kGetThreadIndexCount], Address(&GetThreadIndexCount)},
            {kHostFunctionNames[kCheckWriteAndThrowNoEarlyOut], Address(&CheckWriteAndThrowNoEarlyOut)},
            {kHostFunctionNames[kCheckReadAndThrowNoEarlyOut], Address(&CheckReadAndThrowNoEarlyOut)},
            {kHostFunctionNames[kCheckDeallocateAndThrow], Address(&CheckDeallocateAndThrow)},
            {kHostFunctionNames[kCreateSafetyHandle], Address(&CreateSafetyHandle)},
            {kHostFunctionNames[kReleaseSafetyHandle], Address(&ReleaseSafetyHandle)},
            {kHostFunctionNames[kGetTempMemoryHandle], Address(&GetTempMemoryHandle)},
            {kHostFunctionNames[kIsTempMemoryHandle], Address(&IsTempMemoryHandle)},
            {kHostFunctionNames[kIsDefaultValue], Address(&IsDefaultValue)},
            {kHostFunctionNames[kNewStaticSafetyId], Address(&NewStaticSafetyId)},
            {kHostFunctionNames[kSetBumpSecondaryVersionOnScheduleWrite],
             Address(&SetBumpSecondaryVersionOnScheduleWrite)},
            {kHostFunctionNames[kMallocTracked], Address(&detail::HostMallocTracked)},
            {kHostFunctionNames[kFreeTracked], Address(&detail::HostFreeTracked)},
            {kHostFunctionNames[kGetOrCreateSharedMemory], Address(&detail::HostGetOrCreateSharedMemory)},
            {kHostFunctionNames[kHash128ComputeFromPtr], Address(&Hash128ComputeFromPtr)},
            {kHostFunctionNames[kQuaternionLerpUnclamped], Address(&QuaternionLerpUnclamped)},
        };
        // Fails the build when a host function name is added without an entry here. Only the
        // counts are compared, so each entry must still pair its own index with the right
        // function.
        static_assert(sizeof(served) / sizeof(served[0]) == kHostFunctionCount);
        for (const ServedFunction& f : served) m->emplace(f.name, f.address);
        return m;
    }();
    return *table;
}

// --- one run -----------------------------------------------------------------------

struct RunContext {
    // Lives on the stack of RunParallelFor. The pointers stay valid for the workers because the
    // pool's Run returns only after all of them are done.
    UpdateEntry entry;
    const void* jobData;
    size_t jobDataSize;
    detail::JobRanges* ranges;
    detail::RangePatch* patch;
    // Worker j touches element j only, so the copies need no lock.
    std::vector<std::vector<std::max_align_t>>* copies;
    std::mutex failureMutex;
    // Written under failureMutex by the workers; the caller reads it without the lock once the run
    // is over.
    std::exception_ptr failure;
};

void RunWorker(void* context, int jobIndex) {
    auto& run = *static_cast<RunContext*>(context);
    void* copy = (*run.copies)[static_cast<size_t>(jobIndex)].data();
    // Every worker starts from the caller's bytes, and its patched output range stays in its own
    // copy. The size test keeps memcpy away from a null jobData.
    if (run.jobDataSize != 0) std::memcpy(copy, run.jobData, run.jobDataSize);
    try {
        run.entry(copy, nullptr, run.patch, run.ranges, jobIndex);
    } catch (...) {
        // The ranges are stopped before the lock is taken, so the other workers stop fetching work
        // as early as possible. Nothing may leave this function as an exception, since the pool
        // requires tasks that do not throw.
        run.ranges->stopped.store(true, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(run.failureMutex);
        // Whoever gets the lock first decides what the caller sees; later failures are dropped.
        // current_exception keeps the exception alive beyond this handler.
        if (!run.failure) run.failure = std::current_exception();
    }
}

}  // namespace

// --- HostAbort, Deliverable ------------------------------------------------------------

HostAbort::HostAbort(std::string typeName, std::string message)
    : typeName_(std::move(typeName)), message_(std::move(message)), what_(typeName_ + ": " + message_) {}

Deliverable::Deliverable(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}

std::string DeliverablePath(std::string_view name) {
    return std::string(KOVREL_LIBRARY_DIR) + "/lib" + std::string(name) + ".so";
}

// Loads each name once and returns the same object afterwards. The lock is held through
// Kovrel_Initialize and is not recursive, so an initialiser must not call Load itself. A failed
// load leaves nothing in the map, and the next call tries again.
const Deliverable& Deliverable::Load(std::string_view name) {
    static auto* mutex = new std::mutex();
    static auto* loaded = new std::map<std::string, std::unique_ptr<Deliverable>, std::less<>>();
    Host::Instance();

    std::lock_guard<std::mutex> lock(*mutex);
    if (auto it = loaded->find(name); it != loaded->end()) return *it->second;

    auto library = std::make_unique<Deliverable>(std::string(name), DeliverablePath(name));
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a run.
    // RTLD_LOCAL keeps the exports of one deliverable from satisfying symbols of another, which
    // matters as each exports Kovrel_Initialize.
    library->handle_ = dlopen(library->path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle_ == nullptr) {
        const char* error = dlerror();
        throw std::runtime_error("cannot load " + library->path_ + ": " + (error != nullptr ? error : "?"));
    }
    auto initialize = reinterpret_cast<KovrelInitializeFn>(dlsym(library->handle_, "Kovrel_Initialize"));
    if (initialize == nullptr) throw std::runtime_error(library->path_ + " has no Kovrel_Initialize");

    // From here Resolve also appends to this deliverable's own list. The pointer must be cleared
    // on both ways out: after an exception the library object is destroyed and its list with it.
    t_recordingNames = &library->resolvedNames_;
    try {
        initialize(&Host::Resolve);
    } catch (...) {
        t_recordingNames = nullptr;
        throw;
    }
    t_recordingNames = nullptr;
    // Entered only after initialisation succeeded. The map holds a unique_ptr, so the returned
    // reference stays valid while more deliverables are added.
    return *loaded->emplace(std::string(name), std::move(library)).first->second;
}

void* Deliverable::Symbol(const char* name) const {
    void* address = dlsym(handle_, name);
    if (address == nullptr) throw std::runtime_error(path_ + " does not export " + name);
    return address;
}

// --- Host ---------------------------------------------------------------------------------

Host::Host() : state_(std::make_unique<State>()) { g_state = state_.get(); }

Host& Host::Instance() {
    // Never destroyed: pool threads and loaded deliverables outlive static destructors.
    static Host* host = new Host();
    return *host;
}

namespace detail {
Host::State& HostStateOf() {
    if (g_state == nullptr) Host::Instance();
    return *g_state;
}
}  // namespace detail

// Every non-null name is recorded before the look-up, so names the host does not serve show up in
// the lists as well, and repeated requests appear repeatedly. An unserved name yields null.
void* Host::Resolve(const char* name) {
    if (name == nullptr) return nullptr;
    State& s = detail::HostStateOf();
    {
        std::lock_guard<std::mutex> lock(s.namesMutex);
        s.resolvedNames.emplace_back(name);
    }
    if (t_recordingNames != nullptr) t_recordingNames->emplace_back(name);
    const auto& served = ServedFunctions();
    auto it = served.find(std::string_view(name));
    return it != served.end() ? it->second : nullptr;
}

std::vector<std::string> Host::ResolvedNames() const {
    std::lock_guard<std::mutex> lock(state_->namesMutex);
    return state_->resolvedNames;
}

int Host::WorkerCount() const { return detail::PoolSize(); }

void Host::RunParallelFor(UpdateEntry entry, const void* jobData, size_t jobDataSize, int32_t length,
                          const RunOptions& options) {
    if (entry == nullptr) throw std::invalid_argument("RunParallelFor: no entry");
    if (length < 0) throw std::invalid_argument("RunParallelFor: negative length");
    if (jobDataSize != 0 && jobData == nullptr) throw std::invalid_argument("RunParallelFor: no job data");
    // Each offset points at a 4-byte integer, so with 64 bytes of job data the largest one
    // accepted is 60. PatchBufferMinMaxRanges relies on this and does not check again.
    if (options.restrictOutput &&
        (options.outputMinOffset + 4 > jobDataSize || options.outputMaxOffset + 4 > jobDataSize)) {
        throw std::invalid_argument("RunParallelFor: Output's range offsets lie outside the job data");
    }
    // Must come before runMutex is taken: the outer run holds that mutex until its workers are
    // done, so a nested call would wait forever.
    if (detail::WorkerPool::InsideRun()) throw std::logic_error("RunParallelFor called from inside a run");

    detail::WorkerPool& pool = state_->Pool();
    // Zero or a negative number means the whole pool; a larger request is cut to the pool's size.
    const int workers = options.workers <= 0 ? pool.size() : std::min(options.workers, pool.size());

    // Held to the end of the function, because jobCopies belongs to one run at a time.
    std::lock_guard<std::mutex> runLock(state_->runMutex);
    // Rounds up to whole max_align_t units, which keeps the copy aligned, and adds one so that
    // even empty job data has a non-null copy. With 32-byte units, 100 bytes give 131 / 32 + 1 = 5
    // units. Buffers only grow and are reused by later runs.
    const size_t words = (jobDataSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1;
    if (state_->jobCopies.size() < static_cast<size_t>(pool.size())) state_->jobCopies.resize(pool.size());
    for (int j = 0; j < workers; ++j) {
        if (state_->jobCopies[j].size() < words) state_->jobCopies[j].resize(words);
    }

    detail::JobRanges ranges;
    ranges.length = length;
    // Default: sixteen ranges per worker. A range moves to another worker
    // only as a whole, so when a worker is slowed down (another process on
    // its core) the run waits for the range it holds at the end: a sixteenth
    // of a share, not a quarter.
    ranges.rangeSize = options.rangeSize > 0 ? options.rangeSize
                                             : std::max<int64_t>(1, static_cast<int64_t>(length) / (16 * workers));
    // Split reads length and rangeSize, so both must be set by now. For length 1000 and 4 workers
    // the default is 1000 / 64 = 15 indices per range, hence 67 chunks in slices starting at 0,
    // 16, 33 and 50. Length 0 gives no chunks, yet the entry is still called once per worker.
    ranges.Split(workers);
    detail::RangePatch patch{options.restrictOutput, options.outputMinOffset, options.outputMaxOffset};
    RunContext run{entry, jobData, jobDataSize, &ranges, &patch, &state_->jobCopies, {}, nullptr};

    OpenTempScope();
    pool.Run(workers, &RunWorker, &run);
    // Reached even after a failure, because RunWorker catches everything. The scope may be closed
    // only now, when no worker can still be using its temporary blocks.
    const int64_t left = CloseTempScope();
    {
        std::lock_guard<std::mutex> lock(state_->memory.mutex);
        state_->memory.lastRunTempBlocksLeft = left;
    }
    // Last, so that the scope is closed and the count stored before the exception leaves. It keeps
    // its original type.
    if (run.failure) std::rethrow_exception(run.failure);
}

// --- safety handles ----------------------------------------------------------------------

AtomicSafetyHandle Host::CreateHandle() {
    AtomicSafetyHandle handle{};
    CreateSafetyHandle(&handle);
    return handle;
}

// Has the effect of ReleaseSafetyHandle on all copies of the handle, but reports a missing word as
// std::invalid_argument instead of a HostAbort.
void Host::InvalidateHandle(const AtomicSafetyHandle& handle) {
    if (handle.versionNode == nullptr) throw std::invalid_argument("InvalidateHandle: a handle without a version word");
    BumpVersion(handle.versionNode);
}

// Applies to the checks of all threads until switched back. Checks are still counted, they just no
// longer throw.
void Host::AllowDeniedChecks(bool allow) { state_->safety.allowDenied.store(allow); }
namespace {
// A check counter summed over the records of all threads.
int64_t SumOverThreads(const detail::MemoryState& m, std::atomic<int64_t> detail::ThreadMemory::*counter) {
    // The lock keeps the list of records from growing during the walk; it does not stop the
    // counters. A total taken while workers are running is therefore only a snapshot.
    std::lock_guard<std::mutex> lock(m.mutex);
    int64_t total = 0;
    for (const detail::ThreadMemory& t : m.threads) total += (t.*counter).load(std::memory_order_relaxed);
    return total;
}
}  // namespace

int64_t Host::ReadChecksCalled() const { return SumOverThreads(state_->memory, &detail::ThreadMemory::readChecks); }
int64_t Host::WriteChecksCalled() const { return SumOverThreads(state_->memory, &detail::ThreadMemory::writeChecks); }
int64_t Host::DeallocateChecksCalled() const {
    return SumOverThreads(state_->memory, &detail::ThreadMemory::deallocateChecks);
}

std::vector<std::string> Host::StaticSafetyIdNames() const {
    std::lock_guard<std::mutex> lock(state_->safety.mutex);
    return state_->safety.staticIdNames;
}

// --- hash ----------------------------------------------------------------------------------

namespace {
// splitmix64 finaliser: a bijective 64-bit mix.
uint64_t Mix64(uint64_t x) {
    // Each step can be undone (a shifted xor, or a multiplication by an odd number), so different
    // inputs never collide here. Zero maps to zero.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}
}  // namespace

// Appends count x elementSize bytes to the 128-bit state (a, b):
//   per byte c:  a = (a ^ c) * 0x100000001b3        (FNV-1a step, injective in a and c)
//   then:        a = mix(a ^ mix(b + n)),  b = mix(b ^ a ^ 0x9e3779b97f4a7c15)
// so the result depends on both old words, every byte and the byte count.
void Host::DefaultHash(const void* data, int32_t startIndex, int32_t count, int32_t elementSize, Hash128* hash) {
    if (hash == nullptr) return;
    int64_t n = static_cast<int64_t>(count) * elementSize;
    // Unusable input counts as zero bytes but is still mixed in below, so the hash changes all the
    // same. The signs are tested one by one because two negatives give a positive product: -2 x -4
    // = 8.
    if (n < 0 || data == nullptr || startIndex < 0 || count < 0 || elementSize < 0) n = 0;
    const uint8_t* bytes = n > 0 ? static_cast<const uint8_t*>(data) + static_cast<int64_t>(startIndex) * elementSize
                                 : nullptr;
    uint64_t a = hash->u64_0;
    uint64_t b = hash->u64_1;
    // Only the bytes and their total number matter, not the element size: 2 elements of 4 bytes
    // hash like 8 elements of 1 byte over the same memory.
    for (int64_t i = 0; i < n; ++i) a = (a ^ bytes[i]) * 0x100000001b3ull;
    a = Mix64(a ^ Mix64(b + static_cast<uint64_t>(n)));
    // Uses the new a from the line above, so these two steps cannot be swapped without changing
    // every hash.
    b = Mix64(b ^ a ^ 0x9e3779b97f4a7c15ull);
    hash->u64_0 = a;
    hash->u64_1 = b;
}

// Null brings DefaultHash back. The release store pairs with the acquire load in
// Hash128ComputeFromPtr.
void Host::SetHashFunction(HashFunction function) { state_->hash.function.store(function, std::memory_order_release); }
void Host::RecordHashAppends(bool record) { state_->hash.record.store(record); }

std::vector<HashAppend> Host::HashAppends() const {
    std::lock_guard<std::mutex> lock(state_->hash.mutex);
    return state_->hash.appends;
}

void Host::ClearHashAppends() {
    std::lock_guard<std::mutex> lock(state_->hash.mutex);
    state_->hash.appends.clear();
}

// --- quaternion ------------------------------------------------------------------------------

// Shorter arc: if a . b < 0 take -b. r = a + (b - a) t per component (unclamped),
// then r / |r| (a zero r stays zero). Single precision throughout.
Quaternion Host::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    Quaternion c = b;
    // A quaternion and its negative describe the same rotation. For a = (0, 0, 0, 1) and b = (0,
    // 0, 0, -1) the dot is -1, so b is flipped and the result is a for any t; unflipped, t = 0.5
    // would give the zero quaternion.
    if (dot < 0.0f) c = Quaternion{-b.x, -b.y, -b.z, -b.w};
    Quaternion r{a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t, a.z + (c.z - a.z) * t, a.w + (c.w - a.w) * t};
    const float norm = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // The test avoids dividing zero by zero, which would fill the result with NaN.
    if (norm != 0.0f) r = Quaternion{r.x / norm, r.y / norm, r.z / norm, r.w / norm};
    return r;
}

}  // namespace refhost
