// The host functions a deliverable binds by name at initialization.
//
// Each deliverable keeps one table of addresses; the modules of the
// deliverable fill the slots they use from the host's resolver (see
// ModuleTable.h). Addresses are kept untested: a host that resolves a name to
// null gets a crash at the first call, as it would in the engine.
#pragma once

#include <cstdint>

#include "host/HostTypes.h"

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

// Names asked of the resolver, indexed by HostFunction.
inline constexpr const char* kHostFunctionNames[kHostFunctionCount] = {
    "burst_abort",
    "Unity.Jobs.LowLevel.Unsafe.JobsUtility::GetWorkStealingRange",
    "Unity.Jobs.LowLevel.Unsafe.JobsUtility::PatchBufferMinMaxRanges",
    "Unity.Jobs.LowLevel.Unsafe.JobsUtility::get_ThreadIndexCount",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut_Injected",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut_Injected",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckDeallocateAndThrow_Injected",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::Create_Injected",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::Release_Injected",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::GetTempMemoryHandle_Injected",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::IsTempMemoryHandle_Injected",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::IsDefaultValue",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::NewStaticSafetyId",
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::SetBumpSecondaryVersionOnScheduleWrite_Injected",
    "Unity.Collections.LowLevel.Unsafe.UnsafeUtility::MallocTracked",
    "Unity.Collections.LowLevel.Unsafe.UnsafeUtility::FreeTracked",
    "Unity.Burst.LowLevel.BurstCompilerService::GetOrCreateSharedMemory",
    "UnityEngine.Hash128::ComputeFromPtr",
    "UnityEngine.Quaternion::Internal_LerpUnclamped_Injected",
};

// C signatures, as the host interface gives them.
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
