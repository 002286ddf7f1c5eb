// What a parallel-for job needs of the host: the work-stealing driver, the
// output array write and the parallel list append.
//
//   begin = end = 0
//   while GetWorkStealingRange(ranges, jobIndex, &begin, &end):
//       PatchBufferMinMaxRanges(patchData, jobData, begin, end - begin)
//       for i in [begin, end): body(i)            (ascending)
//
// A job that handles a whole range at once (the batched motion update) takes
// the range itself and may check Output's writable range once for all of it.
//
// Each index is handed to exactly one worker once per run, so a record and its
// output slot are written without locks; the completed-index list is the one
// shared write, reserved by an atomic increment of its length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/Abort.h"
#include "host/HostFunctions.h"
#include "host/SafetyChecks.h"

namespace Kovrel {

// The leading fields of the host's NativeArray<T> record (the host's record
// is longer; further fields are not used).
template <class T>
struct NativeArray {
    T* buffer;                  // 0: element 0
    int32_t length;             // 8: element count
    int32_t minIndex;           // 12: lowest writable index (inclusive)
    int32_t maxIndex;           // 16: highest writable index (inclusive)
    int32_t unused;             // 20: not read
    AtomicSafetyHandle safety;  // 24: the array's safety handle

    [[gnu::noinline, gnu::cold]] void FailOutOfRangeError(int32_t index) const {
        if (index < length && (minIndex != 0 || maxIndex != length - 1)) {
            Abort(kIndexOutOfRangeException,
                  "ReadWriteBuffers are restricted to only read & write the element at the job index. You can use "
                  "double buffering strategies to avoid race conditions due to reading & writing in parallel to the "
                  "same elements from a job.");
        }
        Abort(kIndexOutOfRangeException,
              AbortMessage() << "Index " << index << " is out of range of '" << length << "' Length.");
    }

    // Range check, write check, store. The element must lie inside the
    // writable range and inside the array itself: a range the host left wider
    // than the array (or a negative length) never lets a store out of it.
    void Write(int32_t index, const T& value) {
        if (index < minIndex || index > maxIndex || static_cast<uint32_t>(index) >= static_cast<uint32_t>(length))
            FailOutOfRangeError(index);
        CheckWriteAndThrow(safety);
        buffer[index] = value;
    }

    // True when every Write of an index in [begin, end) would pass both its
    // range check and its inline write check: a job may then store the
    // elements of that range directly. False sends it back to Write, element
    // by element, with its exact aborts.
    bool WritableWithoutChecks(int32_t begin, int32_t end) const {
        return begin >= 0 && begin < end && begin >= minIndex && end - 1 <= maxIndex && end <= length &&
               WriteAllowedInline(safety);
    }
};
static_assert(offsetof(NativeArray<float>, length) == 8 && offsetof(NativeArray<float>, minIndex) == 12 &&
              offsetof(NativeArray<float>, maxIndex) == 16 && offsetof(NativeArray<float>, safety) == 24);

// The host's list header behind NativeList<int>.
struct NativeListHeader {
    int32_t* ptr;      // 0: element 0
    int32_t length;    // 8: elements in use; the only field workers share
    int32_t capacity;  // 12: room for
};
static_assert(offsetof(NativeListHeader, length) == 8 && offsetof(NativeListHeader, capacity) == 12);

// NativeList<int>.ParallelWriter.
struct NativeListParallelWriter {
    NativeListHeader* listData;  // 0: the list header
    AtomicSafetyHandle safety;   // 8: the list's safety handle

    // Write check; reserve a slot by an atomic increment of the length; a new
    // length above the capacity aborts (the length stays incremented). A
    // negative length (a broken list) aborts the same way instead of storing
    // in front of element 0.
    void AddNoResize(int32_t value) {
        CheckWriteAndThrow(safety);
        const int32_t slot = __atomic_fetch_add(&listData->length, 1, __ATOMIC_RELAXED);
        const int64_t newLength = static_cast<int64_t>(slot) + 1;
        if (slot < 0 || newLength > listData->capacity) {
            Abort(kInvalidOperationException,
                  AbortMessage() << "Length " << newLength << " exceeds Capacity " << listData->capacity);
        }
        listData->ptr[slot] = value;
    }
};
static_assert(sizeof(NativeListParallelWriter) == 24 && offsetof(NativeListParallelWriter, safety) == 8);

// The work-stealing loop of a parallel-for entry, one handed-out range at a
// time: rangeBody(begin, end) runs the indices of [begin, end) in ascending
// order, after the host has patched the job data for that range.
template <class RangeBody>
inline void RunParallelForRanges(void* jobData, void* bufferRangePatchData, void* ranges, int32_t jobIndex,
                                 RangeBody&& rangeBody) {
    auto getRange = Host::Bound<Host::GetWorkStealingRangeFn>(Host::kGetWorkStealingRange);
    auto patch = Host::Bound<Host::PatchBufferMinMaxRangesFn>(Host::kPatchBufferMinMaxRanges);
    int32_t begin = 0;
    int32_t end = 0;
    while (getRange(ranges, jobIndex, &begin, &end)) {
        patch(bufferRangePatchData, jobData, begin, end - begin);
        rangeBody(begin, end);
    }
}

// The same, one index at a time.
template <class Body>
inline void RunParallelFor(void* jobData, void* bufferRangePatchData, void* ranges, int32_t jobIndex, Body&& body) {
    RunParallelForRanges(jobData, bufferRangePatchData, ranges, jobIndex, [&body](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) body(i);
    });
}

}  // namespace Kovrel
