// The reference host's memory: tracked allocations of the built-in
// allocators (2 to 63), temporary scopes, the injected allocation failure,
// the shared-memory blocks and the custom allocator table.
//
// Every live block is in one map (pointer -> size, allocator, scope), so a
// free of a pointer the host never handed out, or handed out by another
// allocator, is caught and reported instead of corrupting the heap. New
// blocks are filled with 0xCD and freed ones with 0xDD so that reads of
// uninitialised or released memory show in tests.
//
// Temporary memory (allocator 2) belongs to the innermost open scope:
//
//   scopes: [process] [test's TempScope] [run of RunParallelFor]  <- top
//
// Closing a scope frees what is left in it and bumps the temporary version
// word by 8, so handles taken for the closed scope's memory stop matching.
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

// Frees one block that is already out of every map.
void ReleaseBlock(void* block, int64_t size) {
    std::memset(block, 0xDD, static_cast<size_t>(std::max<int64_t>(size, 1)));
    std::free(block);
}

}  // namespace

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

    void* block = AlignedAllocate(size, align);
    if (block == nullptr) return nullptr;
    std::memset(block, 0xCD, static_cast<size_t>(std::max<int64_t>(size, 1)));

    std::lock_guard<std::mutex> lock(m.mutex);
    uint64_t scope = 0;
    if (allocator == kTempAllocator) {
        MemoryState::TempScope& top = m.scopes.back();
        top.blocks.insert(block);
        scope = top.id;
    }
    m.blocks.emplace(block, MemoryState::Block{size, allocator, scope});
    AllocatorStats& s = m.stats[allocator];
    ++s.liveBlocks;
    s.liveBytes += size;
    ++s.allocations;
    ++m.totalAllocations;
    return block;
}

void HostFreeTracked(void* memory, int32_t allocator) {
    if (memory == nullptr) return;
    MemoryState& m = HostStateOf().memory;
    MemoryState::Block block{};
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        auto it = m.blocks.find(memory);
        if (it == m.blocks.end()) {
            throw HostAbort(kInvalidOperation,
                            "FreeTracked: the memory was not allocated by MallocTracked or has already been freed");
        }
        block = it->second;
        if (block.allocator != allocator) {
            throw HostAbort(kInvalidOperation, "FreeTracked: a block of allocator " + std::to_string(block.allocator) +
                                                   " was freed with allocator " + std::to_string(allocator));
        }
        if (block.scope != 0) {
            for (auto scope = m.scopes.rbegin(); scope != m.scopes.rend(); ++scope) {
                if (scope->id == block.scope) {
                    scope->blocks.erase(memory);
                    break;
                }
            }
        }
        m.blocks.erase(it);
        AllocatorStats& s = m.stats[allocator];
        --s.liveBlocks;
        s.liveBytes -= block.size;
        ++s.frees;
    }
    ReleaseBlock(memory, block.size);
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
    std::lock_guard<std::mutex> lock(state_->memory.mutex);
    return state_->memory.stats[allocator];
}

int64_t Host::TotalAllocations() const {
    std::lock_guard<std::mutex> lock(state_->memory.mutex);
    return state_->memory.totalAllocations;
}

void Host::FailAllocation(int64_t k) { state_->memory.failCountdown.store(std::max<int64_t>(k, 0)); }

void Host::OpenTempScope() {
    MemoryState& m = state_->memory;
    std::lock_guard<std::mutex> lock(m.mutex);
    m.scopes.push_back(MemoryState::TempScope{m.nextScopeId++, {}});
}

int64_t Host::CloseTempScope() {
    MemoryState& m = state_->memory;
    std::vector<std::pair<void*, int64_t>> left;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        MemoryState::TempScope scope = std::move(m.scopes.back());
        if (m.scopes.size() > 1) {
            m.scopes.pop_back();
        } else {
            m.scopes.back().blocks.clear();  // the process scope stays open
        }
        left.reserve(scope.blocks.size());
        for (void* p : scope.blocks) {
            auto it = m.blocks.find(p);
            const int64_t size = it->second.size;
            AllocatorStats& s = m.stats[it->second.allocator];
            --s.liveBlocks;
            s.liveBytes -= size;
            m.blocks.erase(it);
            left.emplace_back(p, size);
        }
        __atomic_fetch_add(&state_->safety.tempVersion, 8u, __ATOMIC_RELEASE);
    }
    for (auto& [p, size] : left) detail::ReleaseBlock(p, size);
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
