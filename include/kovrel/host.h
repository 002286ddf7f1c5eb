/* Kovrel public interface: what a host gives the libraries.
 *
 * Kovrel_Initialize receives a resolver; each module of the library asks it
 * for the host functions it uses, by the names below, and keeps the addresses
 * it gets without testing them. The Kovrel...Fn typedefs give each
 * function's C signature.
 *
 *   name (KOVREL_HOST_*)                      signature (Kovrel*Fn)
 *   burst_abort                               KovrelBurstAbortFn       does not return
 *   ...JobsUtility::GetWorkStealingRange      KovrelGetWorkStealingRangeFn
 *   ...JobsUtility::PatchBufferMinMaxRanges   KovrelPatchBufferMinMaxRangesFn
 *   ...JobsUtility::get_ThreadIndexCount      KovrelGetThreadIndexCountFn
 *   ...AtomicSafetyHandle::* (10 functions)   KovrelSafety*Fn
 *   ...UnsafeUtility::MallocTracked/FreeTracked
 *   ...BurstCompilerService::GetOrCreateSharedMemory
 *   UnityEngine.Hash128::ComputeFromPtr
 *   UnityEngine.Quaternion::Internal_LerpUnclamped_Injected
 *
 * The shared-memory keys at the end name the blocks the libraries share
 * through GetOrCreateSharedMemory; a host writes only the allocator table.
 */
#ifndef KOVREL_HOST_H
#define KOVREL_HOST_H

#include "kovrel/config.h"
#include "kovrel/records.h"

KOVREL_BEGIN_DECLS

/* The resolver handed to Kovrel_Initialize: a NUL-terminated name in, the
 * function's address out. */
typedef void* (*KovrelResolveFn)(const char* name);

/* --- names asked of the resolver ----------------------------------------- */
#define KOVREL_HOST_BURST_ABORT "burst_abort"
#define KOVREL_HOST_GET_WORK_STEALING_RANGE "Unity.Jobs.LowLevel.Unsafe.JobsUtility::GetWorkStealingRange"
#define KOVREL_HOST_PATCH_BUFFER_MIN_MAX_RANGES "Unity.Jobs.LowLevel.Unsafe.JobsUtility::PatchBufferMinMaxRanges"
#define KOVREL_HOST_GET_THREAD_INDEX_COUNT "Unity.Jobs.LowLevel.Unsafe.JobsUtility::get_ThreadIndexCount"
#define KOVREL_HOST_CHECK_WRITE \
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut_Injected"
#define KOVREL_HOST_CHECK_READ \
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut_Injected"
#define KOVREL_HOST_CHECK_DEALLOCATE \
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckDeallocateAndThrow_Injected"
#define KOVREL_HOST_SAFETY_CREATE "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::Create_Injected"
#define KOVREL_HOST_SAFETY_RELEASE "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::Release_Injected"
#define KOVREL_HOST_GET_TEMP_MEMORY_HANDLE \
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::GetTempMemoryHandle_Injected"
#define KOVREL_HOST_IS_TEMP_MEMORY_HANDLE \
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::IsTempMemoryHandle_Injected"
#define KOVREL_HOST_IS_DEFAULT_VALUE "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::IsDefaultValue"
#define KOVREL_HOST_NEW_STATIC_SAFETY_ID "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::NewStaticSafetyId"
#define KOVREL_HOST_SET_BUMP_SECONDARY_VERSION \
    "Unity.Collections.LowLevel.Unsafe.AtomicSafetyHandle::SetBumpSecondaryVersionOnScheduleWrite_Injected"
#define KOVREL_HOST_MALLOC_TRACKED "Unity.Collections.LowLevel.Unsafe.UnsafeUtility::MallocTracked"
#define KOVREL_HOST_FREE_TRACKED "Unity.Collections.LowLevel.Unsafe.UnsafeUtility::FreeTracked"
#define KOVREL_HOST_GET_OR_CREATE_SHARED_MEMORY "Unity.Burst.LowLevel.BurstCompilerService::GetOrCreateSharedMemory"
#define KOVREL_HOST_HASH128_COMPUTE_FROM_PTR "UnityEngine.Hash128::ComputeFromPtr"
#define KOVREL_HOST_QUATERNION_LERP_UNCLAMPED "UnityEngine.Quaternion::Internal_LerpUnclamped_Injected"

/* Number of distinct names above. */
#define KOVREL_HOST_FUNCTION_COUNT 19

/* --- signatures ---------------------------------------------------------- */

/* Ends the call with an exception type name and a message (NUL-terminated);
 * never returns (longjmp or unwind out of it). */
typedef void (*KovrelBurstAbortFn)(const char* exceptionTypeName, const char* message);

/* Hands the calling worker its next [*beginIndex, *endIndex) of a run;
 * false once every index has been handed out. */
typedef bool (*KovrelGetWorkStealingRangeFn)(void* ranges, int32_t jobIndex, int32_t* beginIndex, int32_t* endIndex);

/* Called with the worker's copy of the job data before each range; a host
 * that restricts writes sets Output's lowest and highest writable index
 * (job data offsets 68 and 72) to startIndex and startIndex + rangeSize - 1. */
typedef void (*KovrelPatchBufferMinMaxRangesFn)(void* bufferRangePatchData, void* jobData, int32_t startIndex,
                                                int32_t rangeSize);

/* The number of worker indices of the host; read once during initialization. */
typedef int32_t (*KovrelGetThreadIndexCountFn)(void);

/* Read, write and deallocate checks: return when the host allows the access,
 * never return when it denies it. */
typedef void (*KovrelSafetyCheckFn)(const KovrelAtomicSafetyHandle* handle);
/* Create_Injected and GetTempMemoryHandle_Injected: fill *result. */
typedef void (*KovrelSafetyCreateFn)(KovrelAtomicSafetyHandle* result);
/* Release_Injected: the container is gone; later checks on the handle fail. */
typedef void (*KovrelSafetyReleaseFn)(const KovrelAtomicSafetyHandle* handle);
/* IsTempMemoryHandle_Injected and IsDefaultValue. */
typedef bool (*KovrelSafetyQueryFn)(const KovrelAtomicSafetyHandle* handle);
/* An id for an owner type name (UTF-8, byteCount bytes, not NUL-terminated). */
typedef int32_t (*KovrelNewStaticSafetyIdFn)(const uint8_t* ownerTypeNameUtf8, int32_t byteCount);
typedef void (*KovrelSetBumpSecondaryVersionFn)(const KovrelAtomicSafetyHandle* handle, bool value);

/* Memory of a built-in allocator (index 2..63): size bytes aligned to at
 * least alignment (a power of two); NULL is "failed to allocate". */
typedef void* (*KovrelMallocTrackedFn)(int64_t size, int32_t alignment, int32_t allocator, int32_t callstacksToSkip);
typedef void (*KovrelFreeTrackedFn)(void* memory, int32_t allocator);

/* The same zero-initialised block for the same key, to every library, for the
 * life of the process. */
typedef void* (*KovrelGetOrCreateSharedMemoryFn)(const KovrelHash128* key, uint32_t size, uint32_t alignment);

/* Appends count x elementSize bytes, starting at element startIndex of data
 * (byte startIndex x elementSize), to *hash in place. */
typedef void (*KovrelHash128ComputeFromPtrFn)(const void* data, int32_t startIndex, int32_t count,
                                              int32_t elementSize, KovrelHash128* hash);

/* Unclamped interpolation from *a to *b at t; *result starts zero-filled. */
typedef void (*KovrelQuaternionLerpUnclampedFn)(const KovrelQuaternion* a, const KovrelQuaternion* b, float t,
                                                KovrelQuaternion* result);

/* --- shared-memory blocks --------------------------------------------------
 * Each key is two 64-bit words (KovrelHash128 u64_0, u64_1). The words are
 * given once here; the libraries build their keys from these macros. */

/* The allocator table: KOVREL_ALLOCATOR_TABLE_ENTRIES KovrelAllocatorTableEntry
 * records (8 KiB, 16-byte aligned). A host installs custom allocators by
 * writing it. */
#define KOVREL_ALLOCATOR_TABLE_KEY_U64_0 0x4b4f5652454c0001ull
#define KOVREL_ALLOCATOR_TABLE_KEY_U64_1 0xa11c470a7ab1e000ull
#define KOVREL_ALLOCATOR_TABLE_SIZE 8192u
#define KOVREL_ALLOCATOR_TABLE_ALIGNMENT 16u

/* One int32_t: the static safety id of the libraries' text buffers. */
#define KOVREL_TEXT_SAFETY_ID_KEY_U64_0 0x4b4f5652454c0002ull
#define KOVREL_TEXT_SAFETY_ID_KEY_U64_1 0x5afe7e47000000a1ull

/* One int32_t: the thread index count as read at initialization. */
#define KOVREL_THREAD_INDEX_COUNT_KEY_U64_0 0x4b4f5652454c0003ull
#define KOVREL_THREAD_INDEX_COUNT_KEY_U64_1 0x7417eadc0000a7ull

KOVREL_STATIC_ASSERT(KOVREL_ALLOCATOR_TABLE_SIZE == KOVREL_ALLOCATOR_TABLE_ENTRIES * sizeof(KovrelAllocatorTableEntry),
                     "allocator table size");

KOVREL_END_DECLS

#endif /* KOVREL_HOST_H */
