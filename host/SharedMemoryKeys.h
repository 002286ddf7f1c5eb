// Keys of the shared-memory blocks every module of every deliverable shares
// (GetOrCreateSharedMemory returns one zero-initialised block per key for the
// life of the process). The key words are defined once, in the public header,
// so a host that installs custom allocators writes the same block of
// kAllocatorTableKey that the deliverables read.
#pragma once

#include "host/HostTypes.h"
#include "kovrel/host.h"

namespace Kovrel::SharedMemoryKeys {

// 256 AllocatorTableEntry records (8 KiB), indexed by allocator index.
inline constexpr Hash128 kAllocatorTableKey{KOVREL_ALLOCATOR_TABLE_KEY_U64_0, KOVREL_ALLOCATOR_TABLE_KEY_U64_1};
inline constexpr uint32_t kAllocatorTableSize = KOVREL_ALLOCATOR_TABLE_SIZE;
inline constexpr uint32_t kAllocatorTableAlignment = KOVREL_ALLOCATOR_TABLE_ALIGNMENT;
static_assert(kAllocatorTableSize == kAllocatorTableEntries * sizeof(AllocatorTableEntry));

// One int32: the static safety id of NativeText (the text buffer's owner type).
inline constexpr Hash128 kNativeTextSafetyIdKey{KOVREL_TEXT_SAFETY_ID_KEY_U64_0, KOVREL_TEXT_SAFETY_ID_KEY_U64_1};

// One int32: the host's thread index count, read once at initialization.
inline constexpr Hash128 kThreadIndexCountKey{KOVREL_THREAD_INDEX_COUNT_KEY_U64_0, KOVREL_THREAD_INDEX_COUNT_KEY_U64_1};

}  // namespace Kovrel::SharedMemoryKeys
