// The host functions a deliverable binds by name at initialization.
//
// Each deliverable keeps one table of addresses; the modules of the
// deliverable fill the slots they use from the host's resolver (see
// ModuleTable.h). Addresses are kept untested: a host that resolves a name to
// null gets a crash at the first call, as it would in the engine.
#pragma once

#include <cstdint>

#include "host/HostTypes.h"
#include "kovrel/host.h"

namespace Kovrel::Host {

enum HostFunction : uint32_t {
    kBurstAbort,
    kGetWorkStealingRange,
    kPatchBufferMinMaxRanges,
    kGetThreadIndexCount,
    kCheckWriteAndThrowNoEarlyOut,
    kCheckReadAndThrowNoEarlyOut,
    kCheckDeallocateAndThrow,
    kCreateSafetyHandle,
    kReleaseSafetyHandle,
    kGetTempMemoryHandle,
    kIsTempMemoryHandle,
    kIsDefaultValue,
    kNewStaticSafetyId,
    kSetBumpSecondaryVersionOnScheduleWrite,
    kMallocTracked,
    kFreeTracked,
    kGetOrCreateSharedMemory,
    kHash128ComputeFromPtr,
    kQuaternionLerpUnclamped,
    kHostFunctionCount
};

// Names asked of the resolver, indexed by HostFunction (the public header
// holds each name once).
inline constexpr const char* kHostFunctionNames[kHostFunctionCount] = {
    KOVREL_HOST_BURST_ABORT,
    KOVREL_HOST_GET_WORK_STEALING_RANGE,
    KOVREL_HOST_PATCH_BUFFER_MIN_MAX_RANGES,
    KOVREL_HOST_GET_THREAD_INDEX_COUNT,
    KOVREL_HOST_CHECK_WRITE,
    KOVREL_HOST_CHECK_READ,
    KOVREL_HOST_CHECK_DEALLOCATE,
    KOVREL_HOST_SAFETY_CREATE,
    KOVREL_HOST_SAFETY_RELEASE,
    KOVREL_HOST_GET_TEMP_MEMORY_HANDLE,
    KOVREL_HOST_IS_TEMP_MEMORY_HANDLE,
    KOVREL_HOST_IS_DEFAULT_VALUE,
    KOVREL_HOST_NEW_STATIC_SAFETY_ID,
    KOVREL_HOST_SET_BUMP_SECONDARY_VERSION,
    KOVREL_HOST_MALLOC_TRACKED,
    KOVREL_HOST_FREE_TRACKED,
    KOVREL_HOST_GET_OR_CREATE_SHARED_MEMORY,
    KOVREL_HOST_HASH128_COMPUTE_FROM_PTR,
    KOVREL_HOST_QUATERNION_LERP_UNCLAMPED,
};
static_assert(kHostFunctionCount == KOVREL_HOST_FUNCTION_COUNT);

// C signatures, as the public header gives them (there with the public
// records; here with the internal ones of the same layout).
using BurstAbortFn = void (*)(const char* exceptionTypeName, const char* message);
using GetWorkStealingRangeFn = bool (*)(void* ranges, int32_t jobIndex, int32_t* beginIndex, int32_t* endIndex);
using PatchBufferMinMaxRangesFn = void (*)(void* bufferRangePatchData, void* jobData, int32_t startIndex, int32_t rangeSize);
using GetThreadIndexCountFn = int32_t (*)();
using SafetyCheckFn = void (*)(const AtomicSafetyHandle* handle);
using SafetyCreateFn = void (*)(AtomicSafetyHandle* result);
using SafetyQueryFn = bool (*)(const AtomicSafetyHandle* handle);
using NewStaticSafetyIdFn = int32_t (*)(const uint8_t* ownerTypeNameUtf8, int32_t byteCount);
using SetBumpSecondaryVersionFn = void (*)(const AtomicSafetyHandle* handle, bool value);
using MallocTrackedFn = void* (*)(int64_t size, int32_t alignment, int32_t allocator, int32_t callstacksToSkip);
using FreeTrackedFn = void (*)(void* memory, int32_t allocator);
using GetOrCreateSharedMemoryFn = void* (*)(const Hash128* key, uint32_t size, uint32_t alignment);
using Hash128ComputeFromPtrFn = void (*)(const void* data, int32_t startIndex, int32_t count, int32_t elementSize, Hash128* hash);
using QuaternionLerpUnclampedFn = void (*)(const Quaternion* a, const Quaternion* b, float t, Quaternion* result);

// The bound addresses of this deliverable (one table per shared library).
struct HostFunctionTable {
    void* slots[kHostFunctionCount];
};
inline HostFunctionTable g_HostFunctions{};

template <class Fn>
inline Fn Bound(HostFunction id) { return reinterpret_cast<Fn>(g_HostFunctions.slots[id]); }

// Bit masks naming the host functions a module uses.
constexpr uint32_t Uses(HostFunction id) { return 1u << id; }

}  // namespace Kovrel::Host
