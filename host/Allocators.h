// AllocatorManager: memory of the host's allocators, by allocator value.
//
// An allocator value (Unity.Collections.Allocator, 32-bit) names an allocator
// handle: its low 16 bits are the index, the version of a handle made from a
// value is 0.
//
//   index 0, 1      None / Invalid: refused
//   index 2 .. 63   the host's built-in allocators (2 = Temp, 4 = Persistent):
//                   MallocTracked(bytes, alignment, index, 0) / FreeTracked(pointer, index)
//   index 64 ..     custom allocators: entry `index` of the shared allocator
//                   table (256 entries), called with an AllocatorBlock
//                   {pointer null, bytes > 0} to allocate, {pointer, bytes 0} to free
//
// Every failure aborts through the host (and does not return); nothing here
// returns an error.
#pragma once

#include <cstdint>

#include "host/Abort.h"
#include "host/HostFunctions.h"
#include "host/HostTypes.h"
#include "host/SharedStatics.h"

namespace Kovrel::AllocatorManager {

inline constexpr int32_t None = kAllocatorNone;
inline constexpr int32_t Invalid = kAllocatorInvalid;
inline constexpr int32_t Temp = kAllocatorTemp;
inline constexpr int32_t Persistent = kAllocatorPersistent;

// The index part of an allocator value.
inline uint16_t IndexOf(int32_t allocator) { return static_cast<uint16_t>(static_cast<uint32_t>(allocator) & 0xFFFFu); }

[[noreturn, gnu::cold, gnu::noinline]] inline void AbortNoneOrInvalid() {
    Abort(kArgumentException, "Allocator Unity.Collections.AllocatorManager.AllocatorHandle must not be None or Invalid");
}

[[noreturn, gnu::cold, gnu::noinline]] inline void AbortHandleNotValid() {
    Abort(kArgumentException, "allocator handle is not valid.");
}

[[noreturn, gnu::cold, gnu::noinline]] inline void AbortFailedToAllocate() {
    Abort(kArgumentException, "failed to allocate");
}

[[noreturn, gnu::cold, gnu::noinline]] inline void AbortFailedToFree() { Abort(kArgumentException, "failed to free"); }

// The table entry of an installed custom allocator (index >= 64); aborts for
// an index beyond the table, an entry not installed, or one without a function.
inline const AllocatorTableEntry& InstalledCustomAllocator(uint16_t index) {
    if (index >= kAllocatorTableEntries) AbortHandleNotValid();
    const AllocatorTableEntry& entry = g_SharedStatics.allocatorTable[index];
    if (entry.installed == 0) AbortHandleNotValid();
    if (entry.function == nullptr)
        Abort(kNullReferenceException, "Object reference not set to an instance of an object");
    return entry;
}

// `bytes` (> 0) of memory aligned to `alignment` (a power of two); never null.
inline void* Allocate(int32_t allocator, int64_t bytes, int32_t alignment) {
    const uint16_t index = IndexOf(allocator);
    if (index <= kAllocatorInvalid) AbortNoneOrInvalid();
    if (index < kFirstCustomAllocatorIndex) {
        auto mallocTracked = Host::Bound<Host::MallocTrackedFn>(Host::kMallocTracked);
        void* pointer = mallocTracked(bytes, alignment, index, 0);
        if (pointer == nullptr) AbortFailedToAllocate();
        return pointer;
    }
    const AllocatorTableEntry& entry = InstalledCustomAllocator(index);
    AllocatorBlock block{nullptr, bytes, alignment, index, 0};
    const int32_t error = entry.function(entry.state, &block);
    if (error != 0 || block.pointer == nullptr) AbortFailedToAllocate();
    return block.pointer;
}

// Returns `pointer` to the allocator it came from (a custom allocator's free
// block carries bytes 0, so no size is needed). `version` is the version of
// the handle the block was taken with: a custom allocator refuses a non-zero
// version that is not its current one. A null pointer, and allocator index 0
// or 1, free nothing.
inline void Free(int32_t allocator, void* pointer, uint16_t version) {
    const uint16_t index = IndexOf(allocator);
    if (pointer == nullptr || index <= kAllocatorInvalid) return;
    if (index < kFirstCustomAllocatorIndex) {
        Host::Bound<Host::FreeTrackedFn>(Host::kFreeTracked)(pointer, index);
        return;
    }
    if (index >= kAllocatorTableEntries) AbortHandleNotValid();
    const AllocatorTableEntry& table = g_SharedStatics.allocatorTable[index];
    if (table.installed == 0 || (version != 0 && version != table.version)) AbortHandleNotValid();
    const AllocatorTableEntry& entry = InstalledCustomAllocator(index);
    AllocatorBlock block{pointer, 0, 0, index, version};
    if (entry.function(entry.state, &block) != 0) AbortFailedToFree();
}

}  // namespace Kovrel::AllocatorManager
