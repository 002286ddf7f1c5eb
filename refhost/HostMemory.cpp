// The reference host's memory: tracked allocations of the built-in
// allocators (2 to 63), temporary scopes, the injected allocation failure,
// the shared-memory blocks and the custom allocator table.
//
// Every live block is in the set of live blocks of the thread that handed it
// out, so a free of a pointer the host never handed out, or handed out by
// another allocator, is caught and reported instead of corrupting the heap;
// only a pointer found there has its header read. New blocks are filled with
// 0xCD and freed ones with 0xDD so that reads of uninitialised or released
// memory show in tests. A released system allocation is kept in a small
// cache of the releasing thread and handed out again for the next block
// that needs a system allocation of its size and alignment, so the many
// short-lived temporary blocks of a job run do not go back and forth through
// the system allocator; such a block is handed out still filled with the 0xDD
// of its release.
//
// System allocation of one block (offset: 64 to 112 bytes up to an alignment
// of 64, else the alignment; the block always starts on a cache line):
//
//   [ padding ... | BlockHeader (64 bytes) ][ size bytes ... ]
//   ^ raw                                   ^ block = raw + offset
//
// Temporary memory (allocator 2) belongs to the innermost open scope:
//
//   scopes: [process] [test's TempScope] [run of RunParallelFor]  <- top
//
// Each thread links its temporary blocks into its own list for that scope;
// closing a scope (on the calling thread, once no worker runs) walks the
// lists of every thread, frees what is left in them and bumps the temporary
// version word by 8, so handles taken for the closed scope's memory stop
// matching.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "host/SharedMemoryKeys.h"
#include "refhost/HostState.h"

namespace refhost::detail {

namespace {

constexpr const char kInvalidOperation[] = "System.InvalidOperationException";
constexpr const char kArgument[] = "System.ArgumentException";
constexpr int32_t kTempAllocator = 2;
constexpr int32_t kBuiltInAllocatorEnd = 64;
constexpr int64_t kLargestBlock = int64_t{1} << 40;
constexpr uint64_t kLiveMagic = 0x4B6F7672656C4D42ull;  // "KovrelMB"
constexpr uint64_t kFreedMagic = 0xDDDDDDDDDDDDDDDDull;
constexpr int64_t kMallocAlignment = 16;  // what malloc guarantees on x86-64
constexpr int64_t kLineSlack = 64 - kMallocAlignment;  // room to move a malloc'ed block onto a cache line

bool IsPowerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Counts one MallocTracked call against the armed failure; true when this
// call is the one that must fail.
bool TakeFailure(std::atomic<int64_t>& countdown) {
    int64_t left = countdown.load(std::memory_order_relaxed);
    while (left > 0) {
        if (countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return left == 1;
    }
    return false;
}

void* AlignedAllocate(int64_t size, int64_t alignment) {
    const int64_t rounded = (std::max<int64_t>(size, 1) + alignment - 1) / alignment * alignment;
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<size_t>(alignment), static_cast<size_t>(rounded)) != 0) return nullptr;
    return p;
}

BlockHeader* HeaderOf(void* block) { return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - sizeof(BlockHeader)); }
void* BlockOf(BlockHeader* header) { return reinterpret_cast<char*>(header) + sizeof(BlockHeader); }

thread_local ThreadMemory* t_memory = nullptr;

ThreadMemory& ThisThread(MemoryState& m) {
    if (t_memory == nullptr) {
        std::lock_guard<std::mutex> lock(m.mutex);
        t_memory = &m.threads.emplace_back();
    }
    return *t_memory;
}

// A system allocation of `bytes` aligned to `alignment`: from this thread's
// cache when one of that size and alignment is there (reused = true), else
// from the system.
//
// Alignments up to 16 come from plain malloc, larger ones from
// posix_memalign. glibc's posix_memalign(a, n) looks for a free chunk of
// n + a + its minimum chunk and splits the surplus off both ends; the chunk it
// hands back is then too small for the next posix_memalign(a, n) once it is
// freed, and the split-off tail (a few dozen bytes, kept in glibc's
// small-chunk caches and so in use as far as merging goes) stops it merging
// with the chunk after it. A block released and asked for again at the same
// size - a symbol list growing through the same sizes on every call - then
// never fits where the last one was: each one comes from fresh memory at the
// top of the heap (a page fault for every page of it) and the heap grows by
// its size per call. malloc(n) takes a freed chunk of n again.
void* SystemAllocate(ThreadMemory& t, int64_t bytes, int64_t alignment, bool& reused) {
    reused = true;
    for (size_t k = 0; k < t.cache.size(); ++k) {
        if (t.cache[k].bytes == bytes && t.cache[k].alignment == alignment) {
            void* raw = t.cache[k].raw;
            t.cachedBytes -= bytes;
            t.cache[k] = t.cache.back();
            t.cache.pop_back();
            return raw;
        }
    }
    reused = false;
    if (alignment <= kMallocAlignment) return std::malloc(static_cast<size_t>(bytes));
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<size_t>(alignment), static_cast<size_t>(bytes)) != 0) return nullptr;
    return p;
}

// Gives a system allocation back: into the cache of thread t (which must be
// the calling thread) while it has room, else to the system.
void SystemRelease(ThreadMemory& t, void* raw, int64_t bytes, int64_t alignment) {
    if (t.cache.size() < ThreadMemory::kCachedAllocations && t.cachedBytes + bytes <= ThreadMemory::kCachedBytes) {
        if (t.cache.capacity() == 0) t.cache.reserve(ThreadMemory::kCachedAllocations);
        t.cache.push_back(CachedAllocation{raw, bytes, alignment});
        t.cachedBytes += bytes;
        return;
    }
    std::free(raw);
}

BlockHeader* NewSentinel(ThreadMemory& t) {
    BlockHeader* s;
    if (!t.spareSentinels.empty()) {
        s = t.spareSentinels.back();
        t.spareSentinels.pop_back();
    } else {
        s = new BlockHeader{};
    }
    s->prev = s->next = s;
    return s;
}

void Unlink(BlockHeader* h) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
    h->prev = h->next = nullptr;
}

// Poisons and releases one block that is already out of the live set and of
// every list; t is the calling thread's record.
void ReleaseBlock(ThreadMemory& t, BlockHeader* header) {
    const int64_t systemBytes = header->systemBytes;
    // The system allocation's alignment (see MallocTracked): a block of
    // alignment up to 64 lies 64 to 112 bytes into a malloc'ed one, a more
    // aligned block one alignment unit (at least 128) in.
    const int64_t alignment = header->offset >= 128 ? header->offset : kMallocAlignment;
    header->magic = kFreedMagic;
    // The whole room of the system allocation after the header (at least
    // `size` bytes), so a block of the same size class reused from the cache
    // is poisoned all through.
    std::memset(BlockOf(header), 0xDD, static_cast<size_t>(systemBytes - header->offset));
    SystemRelease(t, reinterpret_cast<char*>(BlockOf(header)) - header->offset, systemBytes, alignment);
}

// Finds a live block in the set of the thread that handed it out and takes it
// out of that set (and of its scope list) when it is a live block of
// `allocator`. Returns whether it was found; header, blockAllocator are set
// when it was.
bool TakeLiveBlock(ThreadMemory& t, void* memory, int32_t allocator, BlockHeader*& header, int32_t& blockAllocator,
                   bool& known) {
    if (!t.blocks.Contains(memory)) return false;
    header = HeaderOf(memory);
    known = header->magic == kLiveMagic;
    blockAllocator = header->allocator;
    if (known && blockAllocator == allocator) {
        t.blocks.Erase(memory);
        if (header->owner != nullptr) Unlink(header);
    }
    return true;
}

}  // namespace

ThreadMemory& ThisThreadMemory() { return ThisThread(HostStateOf().memory); }

void* HostMallocTracked(int64_t size, int32_t alignment, int32_t allocator, int32_t /*callstacksToSkip*/) {
    MemoryState& m = HostStateOf().memory;
    if (TakeFailure(m.failCountdown)) return nullptr;
    if (allocator < kTempAllocator || allocator >= kBuiltInAllocatorEnd) {
        throw HostAbort(kArgument, "MallocTracked: allocator " + std::to_string(allocator) +
                                       " is not one of the host's built-in allocators (2 to 63)");
    }
    if (size < 0 || size > kLargestBlock) return nullptr;
    int64_t align = alignment <= 0 ? 16 : alignment;
    if (!IsPowerOfTwo(align)) {
        throw HostAbort(kArgument, "MallocTracked: alignment " + std::to_string(alignment) + " is not a power of two");
    }
    align = std::max<int64_t>(align, 16);

    // The header needs 64 bytes in front of the block, and every block
    // starts on a cache line. Up to 64 bytes of alignment the system
    // allocation comes from malloc (16-byte aligned) with 48 bytes to spare,
    // and the block is the first 64-byte boundary at least 64 bytes in; with
    // a larger alignment it comes from posix_memalign aligned to the
    // alignment, and the block starts one alignment unit in. (The two kinds
    // never share a size: 48 more than a multiple of 64, and a multiple of
    // 128 or more.)
    const int64_t unit = std::max<int64_t>(align, static_cast<int64_t>(sizeof(BlockHeader)));
    const int64_t room = (unit + std::max<int64_t>(size, 1) + unit - 1) / unit * unit;
    const bool fromMalloc = unit == static_cast<int64_t>(sizeof(BlockHeader));
    const int64_t systemBytes = fromMalloc ? room + kLineSlack : room;
    ThreadMemory& t = ThisThread(m);
    bool reused = false;
    void* raw = SystemAllocate(t, systemBytes, fromMalloc ? kMallocAlignment : unit, reused);
    if (raw == nullptr) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    // offset = (first multiple of 64 at or above start + 64) - start
    const int64_t offset = fromMalloc ? static_cast<int64_t>(((start + 127) & ~uintptr_t{63}) - start) : unit;
    void* block = static_cast<char*>(raw) + offset;
    // A reused block still holds the 0xDD of its release all through (see
    // ReleaseBlock): poison either way.
    if (!reused) std::memset(block, 0xCD, static_cast<size_t>(std::max<int64_t>(size, 1)));
    BlockHeader* header = HeaderOf(block);
    ThreadMemory* owner = allocator == kTempAllocator ? &t : nullptr;
    *header = BlockHeader{kLiveMagic, size, allocator, static_cast<uint32_t>(offset), 0, owner, nullptr, nullptr,
                          systemBytes};

    {
        // The scope is read under this thread's mutex: a close that pops it
        // takes the same mutex afterwards, so it finds this block.
        std::lock_guard<std::mutex> lock(t.mutex);
        t.blocks.Insert(block);
        if (allocator == kTempAllocator) {
            const uint64_t scope = m.topScope.load(std::memory_order_acquire);
            if (t.lists.empty() || t.lists.back().scope != scope)
                t.lists.push_back(ScopeBlockList{scope, NewSentinel(t)});
            BlockHeader* sentinel = t.lists.back().sentinel;
            header->scope = scope;
            header->prev = sentinel->prev;
            header->next = sentinel;
            sentinel->prev->next = header;
            sentinel->prev = header;
        }
    }
    Bump(t.liveBlocks[allocator]);
    Bump(t.liveBytes[allocator], size);
    Bump(t.allocations[allocator]);
    Bump(t.totalAllocations);
    return block;
}

// A block leaves the live set (and its scope list) only under the mutex of
// the thread that handed it out, the same way a scope close takes it, so a
// free racing a close of the block's scope is either a normal free or the
// report of a block that is already gone, never a second release. The
// freeing thread's own set is looked at first; a block of another thread is
// looked for under MemoryState::mutex (the thread list may grow meanwhile).
void HostFreeTracked(void* memory, int32_t allocator) {
    if (memory == nullptr) return;
    MemoryState& m = HostStateOf().memory;
    ThreadMemory& self = ThisThread(m);
    BlockHeader* header = nullptr;
    int32_t blockAllocator = 0;
    bool known = false;
    bool found;
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        found = TakeLiveBlock(self, memory, allocator, header, blockAllocator, known);
    }
    if (!found) {
        std::lock_guard<std::mutex> listLock(m.mutex);
        for (ThreadMemory& other : m.threads) {
            if (&other == &self) continue;
            std::lock_guard<std::mutex> lock(other.mutex);
            if (TakeLiveBlock(other, memory, allocator, header, blockAllocator, known)) break;
        }
    }
    if (!known) {
        throw HostAbort(kInvalidOperation,
                        "FreeTracked: the memory was not allocated by MallocTracked or has already been freed");
    }
    if (blockAllocator != allocator) {
        throw HostAbort(kInvalidOperation, "FreeTracked: a block of allocator " + std::to_string(blockAllocator) +
                                               " was freed with allocator " + std::to_string(allocator));
    }
    Bump(self.liveBlocks[allocator], -1);
    Bump(self.liveBytes[allocator], -header->size);
    Bump(self.frees[allocator]);
    ReleaseBlock(self, header);
}

void* GetOrCreateShared(SharedState& shared, const Hash128& key, uint32_t size, uint32_t alignment,
                        bool recordRequest) {
    std::lock_guard<std::mutex> lock(shared.mutex);
    const auto mapKey = std::make_pair(key.u64_0, key.u64_1);
    auto it = shared.blocks.find(mapKey);
    if (it == shared.blocks.end()) {
        const int64_t align = std::max<int64_t>(IsPowerOfTwo(alignment) ? alignment : 16, 16);
        void* block = AlignedAllocate(std::max<uint32_t>(size, 1), align);
        if (block == nullptr) throw std::bad_alloc();
        std::memset(block, 0, std::max<uint32_t>(size, 1));
        it = shared.blocks.emplace(mapKey, SharedState::BlockInfo{block, size, static_cast<uint32_t>(align)}).first;
    } else if (size > it->second.size) {
        throw HostAbort(kInvalidOperation, "GetOrCreateSharedMemory: a key's block was created with " +
                                               std::to_string(it->second.size) + " bytes and is now asked for " +
                                               std::to_string(size));
    }
    if (recordRequest) shared.requests.push_back(SharedMemoryRequest{key, size, alignment, it->second.block});
    return it->second.block;
}

void* HostGetOrCreateSharedMemory(const Hash128* key, uint32_t size, uint32_t alignment) {
    return GetOrCreateShared(HostStateOf().shared, *key, size, alignment, true);
}

}  // namespace refhost::detail

namespace refhost {

using detail::MemoryState;

AllocatorStats Host::Stats(int32_t allocator) const {
    if (allocator < 0 || allocator >= 64) throw std::out_of_range("Host::Stats: allocator index 0..63");
    MemoryState& m = state_->memory;
    AllocatorStats s{};
    std::lock_guard<std::mutex> lock(m.mutex);
    for (const detail::ThreadMemory& t : m.threads) {
        s.liveBlocks += t.liveBlocks[allocator].load(std::memory_order_relaxed);
        s.liveBytes += t.liveBytes[allocator].load(std::memory_order_relaxed);
        s.allocations += t.allocations[allocator].load(std::memory_order_relaxed);
        s.frees += t.frees[allocator].load(std::memory_order_relaxed);
    }
    return s;
}

int64_t Host::TotalAllocations() const {
    MemoryState& m = state_->memory;
    int64_t total = 0;
    std::lock_guard<std::mutex> lock(m.mutex);
    for (const detail::ThreadMemory& t : m.threads) total += t.totalAllocations.load(std::memory_order_relaxed);
    return total;
}

void Host::FailAllocation(int64_t k) { state_->memory.failCountdown.store(std::max<int64_t>(k, 0)); }

void Host::OpenTempScope() {
    MemoryState& m = state_->memory;
    std::lock_guard<std::mutex> lock(m.mutex);
    const uint64_t id = m.nextScopeId++;
    m.scopes.push_back(id);
    m.topScope.store(id, std::memory_order_release);
}

int64_t Host::CloseTempScope() {
    MemoryState& m = state_->memory;
    std::vector<detail::BlockHeader*> left;
    detail::ThreadMemory& self = detail::ThisThread(m);
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        const uint64_t closing = m.scopes.back();
        if (m.scopes.size() > 1) m.scopes.pop_back();  // the process scope stays open
        m.topScope.store(m.scopes.back(), std::memory_order_release);
        // Every list of the closed scope; since scopes close innermost first,
        // it is the last list of a thread when that thread has one.
        for (detail::ThreadMemory& t : m.threads) {
            std::lock_guard<std::mutex> threadLock(t.mutex);
            if (t.lists.empty() || t.lists.back().scope != closing) continue;
            detail::BlockHeader* sentinel = t.lists.back().sentinel;
            t.lists.pop_back();
            for (detail::BlockHeader* h = sentinel->next; h != sentinel;) {
                detail::BlockHeader* next = h->next;
                h->prev = h->next = nullptr;
                t.blocks.Erase(reinterpret_cast<char*>(h) + sizeof(detail::BlockHeader));
                left.push_back(h);
                h = next;
            }
            sentinel->prev = sentinel->next = sentinel;
            t.spareSentinels.push_back(sentinel);
        }
        __atomic_fetch_add(&state_->safety.tempVersion, 8u, __ATOMIC_RELEASE);
    }
    for (detail::BlockHeader* h : left) {
        detail::Bump(self.liveBlocks[h->allocator], -1);
        detail::Bump(self.liveBytes[h->allocator], -h->size);
        detail::ReleaseBlock(self, h);
    }
    return static_cast<int64_t>(left.size());
}

int64_t Host::LastRunTempBlocksLeft() const {
    std::lock_guard<std::mutex> lock(state_->memory.mutex);
    return state_->memory.lastRunTempBlocksLeft;
}

AllocatorTableEntry* Host::AllocatorTable() {
    return static_cast<AllocatorTableEntry*>(detail::GetOrCreateShared(
        state_->shared, Kovrel::SharedMemoryKeys::kAllocatorTableKey, Kovrel::SharedMemoryKeys::kAllocatorTableSize,
        Kovrel::SharedMemoryKeys::kAllocatorTableAlignment, false));
}

void Host::InstallAllocator(uint16_t index, AllocatorFunction function, void* state, uint16_t version) {
    if (index >= Kovrel::kAllocatorTableEntries) throw std::out_of_range("Host::InstallAllocator: index 0..255");
    AllocatorTableEntry entry{};
    entry.function = function;
    entry.state = state;
    entry.version = version;
    entry.installed = 1;
    AllocatorTable()[index] = entry;
}

void Host::UninstallAllocator(uint16_t index) {
    if (index >= Kovrel::kAllocatorTableEntries) throw std::out_of_range("Host::UninstallAllocator: index 0..255");
    AllocatorTableEntry& entry = AllocatorTable()[index];
    const uint16_t version = entry.version;
    entry = AllocatorTableEntry{};
    entry.version = version;  // the version stays: old handles keep failing its check
}

std::vector<SharedMemoryRequest> Host::SharedMemoryRequests() const {
    std::lock_guard<std::mutex> lock(state_->shared.mutex);
    return state_->shared.requests;
}

}  // namespace refhost
