// Keys of the shared-memory blocks every module of every deliverable shares
// (GetOrCreateSharedMemory returns one zero-initialised block per key for the
// life of the process). A host that installs custom allocators writes the
// block of kAllocatorTableKey.
#pragma once

#include "host/HostTypes.h"

namespace Kovrel::SharedMemoryKeys {

// 256 AllocatorTableEntry records (8 KiB), indexed by allocator index.
inline constexpr Hash128 kAllocatorTableKey{0x4b4f5652454c0001ull, 0xa11c470a7ab1e000ull};
inline constexpr uint32_t kAllocatorTableSize = 256 * 32;
inline constexpr uint32_t kAllocatorTableAlignment = 16;

// One int32: the static safety id of NativeText (the text buffer's owner type).
inline constexpr Hash128 kNativeTextSafetyIdKey{0x4b4f5652454c0002ull, 0x5afe7e47000000a1ull};

// One int32: the host's thread index count, read once at initialization.
inline constexpr Hash128 kThreadIndexCountKey{0x4b4f5652454c0003ull, 0x7417eadc0000a7ull};

}  // namespace Kovrel::SharedMemoryKeys
