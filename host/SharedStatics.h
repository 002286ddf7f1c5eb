// The statics that all modules of all deliverables share through host shared
// memory, set up once by Kovrel_Initialize after every module has bound its
// host functions.
#pragma once

#include "host/HostFunctions.h"
#include "host/SharedMemoryKeys.h"

namespace Kovrel {

struct SharedStatics {
    AllocatorTableEntry* allocatorTable;  // 256 entries, host-written
    int32_t* nativeTextSafetyId;          // static safety id of NativeText
    int32_t* threadIndexCount;            // the host's worker index count
};
inline SharedStatics g_SharedStatics{};

inline constexpr char kNativeTextOwnerTypeName[] = "Unity.Collections.NativeText";

// Runs during initialization only; asks the host for the shared blocks and
// fills the ones that are still zero.
inline void SetupSharedStatics() {
    auto getOrCreate = Host::Bound<Host::GetOrCreateSharedMemoryFn>(Host::kGetOrCreateSharedMemory);
    g_SharedStatics.allocatorTable = static_cast<AllocatorTableEntry*>(getOrCreate(
        &SharedMemoryKeys::kAllocatorTableKey, SharedMemoryKeys::kAllocatorTableSize,
        SharedMemoryKeys::kAllocatorTableAlignment));
    g_SharedStatics.nativeTextSafetyId =
        static_cast<int32_t*>(getOrCreate(&SharedMemoryKeys::kNativeTextSafetyIdKey, 4, 4));
    if (*g_SharedStatics.nativeTextSafetyId == 0) {
        auto newId = Host::Bound<Host::NewStaticSafetyIdFn>(Host::kNewStaticSafetyId);
        *g_SharedStatics.nativeTextSafetyId = newId(reinterpret_cast<const uint8_t*>(kNativeTextOwnerTypeName),
                                                    static_cast<int32_t>(sizeof(kNativeTextOwnerTypeName) - 1));
    }
    g_SharedStatics.threadIndexCount =
        static_cast<int32_t*>(getOrCreate(&SharedMemoryKeys::kThreadIndexCountKey, 4, 4));
    *g_SharedStatics.threadIndexCount = Host::Bound<Host::GetThreadIndexCountFn>(Host::kGetThreadIndexCount)();
}

}  // namespace Kovrel
