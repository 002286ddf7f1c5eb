// Inside of the reference host: the process-wide state behind Host and the
// C functions handed to the deliverables. Private to refhost/*.cpp.
//
//   Host::State
//     pool        worker threads, started on first run, kept for the process
//     memory      tracked blocks per allocator, temporary scopes (a stack),
//                 one record per thread (its live blocks, reuse cache,
//                 statistics and safety check counters)
//     safety      version words of handles, static ids
//     shared      one zero-initialised block per 16-byte key
//     hash, names recording for tests
//
// Every part has its own mutex (or is atomic), so host functions called from
// many workers at once never wait on one another more than they must; what a
// worker writes on its hot path lies in its own thread record, so workers do
// not share cache lines either. No lock is held while a host function throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "refhost/ReferenceHost.h"

namespace refhost::detail {

// --- worker pool -----------------------------------------------------------

// A fixed set of threads that run one function for job indices 0 .. W-1.
// The calling thread runs index 0 itself. Index k (1 <= k < W) is offered to
// pool thread k through its slot word; whoever claims it first runs it: the
// pool thread when it is awake in time, else the calling thread once its own
// index is done. A run therefore never waits for a thread that the system
// has not scheduled yet, only for indices that are actually running.
//
// Slot words: odd = nothing offered (or already claimed), even = offered for
// the current run; a claim is a compare-exchange from even to even + 1.
// Threads spin briefly on their slot, then sleep on it (futex); a thread that
// claims its index wakes its two children in a binary tree (2k+1, 2k+2), so
// the wake-ups of a run are spread over the threads instead of all falling
// on the caller.
class WorkerPool {
public:
    using Task = void (*)(void* context, int jobIndex);

    explicit WorkerPool(int size);
    int size() const { return size_; }

    // Runs task(context, j) for j in [0, workers), each exactly once, and
    // returns when all are done. task must not throw. Runs are serialised.
    void Run(int workers, Task task, void* context);

    // True on a pool thread, and on the calling thread while it runs a task.
    static bool InsideRun();

private:
    struct alignas(64) Slot {
        std::atomic<uint32_t> state{1};
    };

    void WorkerMain(int index);
    void WakeChildren(int index, int workers);

    int size_;
    std::unique_ptr<Slot[]> slots_;                // [1, size) used
    alignas(64) std::atomic<int32_t> finished_{0};  // indices 1 .. W-1 done in this run
    // Written by the caller before the slots are offered; read after a claim.
    Task task_ = nullptr;
    void* context_ = nullptr;
    int workers_ = 0;
    uint32_t generation_ = 0;  // caller only: offered slot value is 2 x generation
    std::mutex runMutex_;
};

// The ranges object handed to GetWorkStealingRange. The index space is cut
// into chunks of rangeSize indices (the last one shorter) and the chunks into
// one contiguous slice per worker. A worker takes the chunks of its own slice
// in order; once its slice runs dry it steals from the others' slices, the
// next worker's first. Every slice has its own cursor, advanced by an atomic
// increment, so each chunk is handed out exactly once, and between runs a
// worker meets the same records again (they stay in its core's caches).
struct JobRanges {
    struct alignas(64) Slice {
        std::atomic<int64_t> next{0};  // next chunk to hand out
        int64_t end = 0;               // one past the slice's last chunk
    };
    int64_t length = 0;
    int64_t rangeSize = 1;
    std::unique_ptr<Slice[]> slices;
    int32_t sliceCount = 0;
    alignas(64) std::atomic<bool> stopped{false};  // set on the first failure

    // Slices for `workers` workers over [0, length) in chunks of rangeSize.
    void Split(int32_t workers) {
        const int64_t chunks = (length + rangeSize - 1) / rangeSize;
        sliceCount = workers;
        slices = std::make_unique<Slice[]>(static_cast<size_t>(workers));
        for (int32_t j = 0; j < workers; ++j) {
            slices[j].next.store(chunks * j / workers, std::memory_order_relaxed);
            slices[j].end = chunks * (j + 1) / workers;
        }
    }
};

// bufferRangePatchData: where in each worker's job data copy Output's
// writable range lives, and whether to narrow it.
struct RangePatch {
    bool restrictOutput = true;
    size_t minOffset = kOutputMinIndexOffset;
    size_t maxOffset = kOutputMaxIndexOffset;
};

// --- memory ------------------------------------------------------------------

// Tracked memory is built so that the hot path (MallocTracked / FreeTracked
// from many workers at once) takes no lock and touches no cache line that
// other threads also take or write:
//
//   * every block carries a header right in front of it (magic, size,
//     allocator, scope, links), so a free needs no global map to learn what
//     it frees;
//   * each thread keeps its own record: the set of live blocks it handed out,
//     its live temporary blocks per open scope (intrusive lists), a small
//     cache of released system allocations for reuse, and its share of the
//     statistics (relaxed atomics). A free looks in the freeing thread's own
//     set first and only then, under MemoryState::mutex, in the others', so
//     a pointer the host never handed out is found out before anything in
//     front of it is read. Stats and TotalAllocations add up all records.
//
// The scope stack itself is cold (opened/closed by the calling thread around
// runs) and stays under MemoryState::mutex. Lock order: MemoryState::mutex,
// then a thread record's mutex.

struct BlockHeader;
struct ThreadMemory;

// A set of non-null pointers: open addressing with linear probing in a
// power-of-two table kept at most half full, deletion by shifting the rest of
// the probe run back (no tombstones). Insert, find and erase allocate nothing
// but the occasional doubling of the table.
class PointerSet {
public:
    bool Contains(const void* p) const { return !slots_.empty() && slots_[Find(p)] == p; }

    void Insert(void* p) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Find(p);
        if (slots_[i] == p) return;
        slots_[i] = p;
        ++count_;
    }

    // Returns whether p was in the set.
    bool Erase(const void* p) {
        if (slots_.empty()) return false;
        size_t i = Find(p);
        if (slots_[i] != p) return false;
        const size_t mask = slots_.size() - 1;
        // Move later entries of the run back into the hole when their home
        // slot does not lie (cyclically) in (hole, their slot].
        for (size_t j = (i + 1) & mask; slots_[j] != nullptr; j = (j + 1) & mask) {
            const size_t home = Home(slots_[j]);
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!stays) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = nullptr;
        --count_;
        return true;
    }

private:
    // Fibonacci hashing of the address without its always-zero low bits.
    size_t Home(const void* p) const {
        return static_cast<size_t>(((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    // The slot holding p, or the empty slot where it would go.
    size_t Find(const void* p) const {
        const size_t mask = slots_.size() - 1;
        size_t i = Home(p);
        while (slots_[i] != nullptr && slots_[i] != p) i = (i + 1) & mask;
        return i;
    }
    void Grow() {
        std::vector<void*> old = std::move(slots_);
        const size_t size = old.empty() ? 256 : old.size() * 2;
        slots_.assign(size, nullptr);
        shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(size));
        count_ = 0;
        for (void* p : old)
            if (p != nullptr) Insert(p);
    }

    std::vector<void*> slots_;
    size_t count_ = 0;
    unsigned shift_ = 64;
};

// A thread's live temporary blocks of one scope: a circular list around a
// sentinel (stable address, so a block unlinks itself without knowing where
// its list is kept).
struct ScopeBlockList {
    uint64_t scope = 0;  // temporary scope id
    BlockHeader* sentinel = nullptr;
};

// Placed in front of every tracked block (64 bytes, so the block keeps any
// alignment up to 64; larger alignments put the header at the end of a run of
// `alignment` bytes).
struct alignas(16) BlockHeader {
    uint64_t magic;          // kLiveMagic while the block is live
    int64_t size;            // bytes asked for
    int32_t allocator;       // allocator index the block came from
    uint32_t offset;         // bytes from the start of the system allocation to the block
    uint64_t scope;          // temporary scope id (allocator 2), else 0
    ThreadMemory* owner;     // allocator 2: the thread record whose list holds the block
    BlockHeader* prev;       // links of that list
    BlockHeader* next;
    int64_t systemBytes;     // bytes of the system allocation (its size class in the reuse cache)
};
static_assert(sizeof(BlockHeader) == 64);

// A released system allocation kept for reuse by the same thread: one of
// `bytes` bytes aligned to `alignment`.
struct CachedAllocation {
    void* raw;
    int64_t bytes;
    int64_t alignment;
};

struct alignas(64) ThreadMemory {
    static constexpr size_t kCachedAllocations = 16;           // per thread
    // per thread, all entries together: the blocks of a typical evaluation
    // fit; much larger ones go back to the system rather than pile up per
    // thread (every worker keeping megabytes would crowd the shared cache)
    static constexpr int64_t kCachedBytes = int64_t{1} << 20;

    std::mutex mutex;                       // guards blocks and lists (taken by other threads only on a
                                            // cross-thread free or a scope close)
    PointerSet blocks;                      // live blocks this thread handed out
    std::vector<ScopeBlockList> lists;      // ascending scope ids, every one still open
    std::vector<BlockHeader*> spareSentinels;
    std::vector<CachedAllocation> cache;    // only ever touched by the thread itself
    int64_t cachedBytes = 0;
    // Statistics, written only by the thread itself (Bump).
    std::atomic<int64_t> liveBlocks[64]{};  // this thread's share: may be negative
    std::atomic<int64_t> liveBytes[64]{};
    std::atomic<int64_t> allocations[64]{};
    std::atomic<int64_t> frees[64]{};
    std::atomic<int64_t> totalAllocations{0};
    std::atomic<int64_t> readChecks{0};     // safety checks the host was asked for, this thread's share
    std::atomic<int64_t> writeChecks{0};
    std::atomic<int64_t> deallocateChecks{0};
};

struct MemoryState {
    mutable std::mutex mutex;                  // scope stack, lastRunTempBlocksLeft, thread record list
    std::vector<uint64_t> scopes{1};           // open scope ids; [0] is the process scope, never popped
    std::atomic<uint64_t> topScope{1};         // scopes.back(), read by MallocTracked without the mutex
    uint64_t nextScopeId = 2;
    int64_t lastRunTempBlocksLeft = 0;
    std::atomic<int64_t> failCountdown{0};     // k > 0: the k-th call from now fails
    std::deque<ThreadMemory> threads;          // one per thread that used tracked memory; never freed
};

// Adds d to a counter of the calling thread's record. Only that thread
// writes its counters, so a plain load and store do (no locked add); other
// threads only read them.
inline void Bump(std::atomic<int64_t>& counter, int64_t d = 1) {
    counter.store(counter.load(std::memory_order_relaxed) + d, std::memory_order_relaxed);
}

// The calling thread's record (created on first use, kept for the process:
// the statistics it holds outlive the thread).
ThreadMemory& ThisThreadMemory();

// --- safety handles ------------------------------------------------------------

// The check counters are per thread (ThreadMemory), and the temporary
// version word, which every access to a temporary container reads, has a
// cache line of its own: nothing that workers write lies next to it.
struct SafetyState {
    std::mutex mutex;
    std::deque<uint32_t> versionWords;   // stable addresses, never freed
    std::vector<std::string> staticIdNames;
    std::atomic<bool> allowDenied{false};
    alignas(64) uint32_t tempVersion = 8;  // the one version word of temporary memory
    char tempVersionLine[60];              // the rest of its cache line, never written
};

// --- shared memory ---------------------------------------------------------------

struct SharedState {
    struct BlockInfo {
        void* block;
        uint32_t size;
        uint32_t alignment;
    };
    std::mutex mutex;
    std::map<std::pair<uint64_t, uint64_t>, BlockInfo> blocks;
    std::vector<SharedMemoryRequest> requests;
};

// --- hash ---------------------------------------------------------------------------

struct HashState {
    std::atomic<HashFunction> function{nullptr};  // null = DefaultHash
    std::atomic<bool> record{false};
    std::mutex mutex;
    std::vector<HashAppend> appends;
};

// Creates (or finds) the shared block of key; recordRequest is false for the
// host's own look-ups.
void* GetOrCreateShared(SharedState& shared, const Hash128& key, uint32_t size, uint32_t alignment, bool recordRequest);

// Host functions served to the deliverables (C calling convention, address
// taken by the resolver).
void* HostMallocTracked(int64_t size, int32_t alignment, int32_t allocator, int32_t callstacksToSkip);
void HostFreeTracked(void* memory, int32_t allocator);
void* HostGetOrCreateSharedMemory(const Hash128* key, uint32_t size, uint32_t alignment);

// Pool size: hardware threads, at least 2.
int PoolSize();

}  // namespace refhost::detail

namespace refhost {

struct Host::State {
    std::once_flag poolOnce;
    std::unique_ptr<detail::WorkerPool> pool;

    std::mutex runMutex;  // one RunParallelFor at a time
    std::vector<std::vector<std::max_align_t>> jobCopies;  // one job data copy per worker

    detail::MemoryState memory;
    detail::SafetyState safety;
    detail::SharedState shared;
    detail::HashState hash;

    mutable std::mutex namesMutex;
    std::vector<std::string> resolvedNames;

    detail::WorkerPool& Pool() {
        std::call_once(poolOnce, [this] { pool = std::make_unique<detail::WorkerPool>(detail::PoolSize()); });
        return *pool;
    }
};

namespace detail {
// The state of the one Host (creates it on first use).
Host::State& HostStateOf();
}  // namespace detail

}  // namespace refhost
