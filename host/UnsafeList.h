// UnsafeList: the host's growable list of T, held in an UnsafeListHeader
// (element pointer, length, capacity, allocator handle) and in memory of the
// allocator its handle names.
//
//   Create(capacity, allocator)  room for `capacity` elements, length 0,
//                                handle = (low 16 bits of allocator, version 0)
//   GrowIfFull(list)             a full list grows to the smallest power of
//                                two above its length: new memory, copy of
//                                the elements in use, record updated, old
//                                memory freed
//   Dispose(list)                capacity x sizeof(T) bytes back to the
//                                allocator, then the record is zeroed
//
// The record is updated before the old memory is released, so when a release
// aborts the caller's record still describes memory it can free.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/Abort.h"
#include "host/Allocators.h"
#include "host/HostTypes.h"

namespace Kovrel::UnsafeList {

template <class T>
inline UnsafeListHeader Create(int32_t initialCapacity, int32_t allocator) {
    const uint16_t index = AllocatorManager::IndexOf(allocator);
    if (index <= kAllocatorInvalid) AllocatorManager::AbortNoneOrInvalid();
    UnsafeListHeader list{nullptr, 0, 0, index, 0, 0};
    if (initialCapacity > 0) {
        list.ptr = AllocatorManager::Allocate(index, static_cast<int64_t>(initialCapacity) * sizeof(T), alignof(T));
        list.capacity = initialCapacity;
    }
    return list;
}

template <class T>
inline T* Data(const UnsafeListHeader& list) {
    return static_cast<T*>(list.ptr);
}

[[noreturn, gnu::cold, gnu::noinline]] inline void AbortCapacityInsufficient(int32_t capacity, int32_t length) {
    Abort(kInvalidOperationException, AbortMessage()
                                          << "Capacity is insufficient, and resize would fail (Capacity " << capacity
                                          << ", Length " << length << "), requested length "
                                          << static_cast<int64_t>(length) + 1 << "!");
}

// The elements in use copied whole into new memory.
template <class T>
inline void CopyWhole(T* to, const T* from, int32_t count) {
    std::memcpy(static_cast<void*>(to), from, static_cast<size_t>(count) * sizeof(T));
}

// Makes room for one more element: a full list grows to the smallest power of
// two above its length (capped at the largest signed 32-bit count). The
// elements in use go over to the new memory by copy(to, from, length).
template <class T, void (*copy)(T*, const T*, int32_t) = CopyWhole<T>>
inline void GrowIfFull(UnsafeListHeader& list) {
    if (list.length < list.capacity) return;
    if (list.length == INT32_MAX) AbortCapacityInsufficient(list.capacity, list.length);
    int64_t newCapacity = 1;
    while (newCapacity <= list.length) newCapacity <<= 1;
    if (newCapacity > INT32_MAX) newCapacity = INT32_MAX;

    void* newData = AllocatorManager::Allocate(list.allocatorIndex, newCapacity * static_cast<int64_t>(sizeof(T)),
                                               alignof(T));
    if (newData == nullptr) Abort(kArgumentNullException, "destination");
    if (list.length > 0) copy(static_cast<T*>(newData), static_cast<const T*>(list.ptr), list.length);

    void* oldData = list.ptr;
    list.ptr = newData;
    list.capacity = static_cast<int32_t>(newCapacity);
    AllocatorManager::Free(list.allocatorIndex, oldData, list.allocatorVersion);
}

// A list whose pointer is null, or whose allocator index is 0 or 1, frees
// nothing; a custom allocator's handle is checked before the release.
template <class T>
inline void Dispose(UnsafeListHeader& list) {
    if (list.ptr != nullptr && list.allocatorIndex > kAllocatorInvalid)
        AllocatorManager::Free(list.allocatorIndex, list.ptr, list.allocatorVersion);
    list = UnsafeListHeader{nullptr, 0, 0, 0, 0, 0};
}

}  // namespace Kovrel::UnsafeList
