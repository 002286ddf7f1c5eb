// NativeText: a growable UTF-8 byte buffer in memory of one allocator, guarded
// by a container safety handle.
//
//   Create(capacity, allocator)   room for `capacity` bytes, length 0; the
//                                 handle: GetTempMemoryHandle for Temp (never
//                                 released), Create_Injected for the others
//   Append(rune)                  write-checked; grows (never fails)
//   Length(), CopyTo(fixed)       read-checked
//   Clear()                       write-checked; length 0
//   Dispose()                     disposed-handle check, CheckDeallocate,
//                                 memory released, non-temp handle released
//
// The byte list lives inside the record itself (a NativeText here is always a
// local of one call), so a text costs one allocation. Checks never change a
// result; they only end the call through the host when an access is denied.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/Abort.h"
#include "host/Allocators.h"
#include "host/FixedString.h"
#include "host/HostFunctions.h"
#include "host/HostTypes.h"
#include "host/SafetyChecks.h"
#include "host/SharedStatics.h"

namespace Kovrel {

struct NativeText {
    uint8_t* bytes;              // 0: the text bytes; null when there is no data
    int32_t length;              // 8: bytes in use
    int32_t capacity;            // 12: bytes there is room for
    int32_t allocator;           // 16: allocator value the bytes came from
    bool created;                // 20: set by Create, cleared by Dispose
    AtomicSafetyHandle safety;   // 24: the container's safety handle

    static NativeText Create(int32_t initialCapacity, int32_t allocator) {
        NativeText text{};
        text.allocator = allocator;
        if (initialCapacity > 0) {
            text.bytes = static_cast<uint8_t*>(AllocatorManager::Allocate(allocator, initialCapacity, kAlignment));
            text.capacity = initialCapacity;
        }
        if (AllocatorManager::IndexOf(allocator) == kAllocatorTemp)
            Host::Bound<Host::SafetyCreateFn>(Host::kGetTempMemoryHandle)(&text.safety);
        else
            Host::Bound<Host::SafetyCreateFn>(Host::kCreateSafetyHandle)(&text.safety);
        text.safety.staticSafetyId = *g_SharedStatics.nativeTextSafetyId;
        Host::Bound<Host::SetBumpSecondaryVersionFn>(Host::kSetBumpSecondaryVersionOnScheduleWrite)(&text.safety, true);
        text.created = true;
        return text;
    }

    [[gnu::always_inline]] int32_t Length() const {
        CheckReadAndThrow(safety);
        CheckExists();
        return length;
    }

    [[gnu::always_inline]] void Clear() {
        CheckWriteAndThrow(safety);
        CheckExists();
        length = 0;
    }

    // Appends the UTF-8 bytes of a character U+0000..U+10FFFF (1 to 4 bytes).
    [[gnu::always_inline]] void Append(Rune rune) {
        CheckWriteAndThrow(safety);
        CheckExists();
        const int32_t size = Utf8Length(rune);
        if (length + size > capacity) Grow(length + size);
        EncodeUtf8(rune, size, bytes + length);
        length += size;
    }

    // Appends `size` (1 to 4) bytes as Append does - the same checks and the
    // same growth - but leaves their content unwritten: for a caller that
    // keeps the characters elsewhere and uses the text for its length only.
    [[gnu::always_inline]] void Extend(int32_t size) {
        CheckWriteAndThrow(safety);
        CheckExists();
        if (length + size > capacity) Grow(length + size);
        length += size;
    }

    // The bytes to copy out of the text (read-checked); a text without data
    // is "source" missing.
    const uint8_t* CopySource() const {
        CheckReadAndThrow(safety);
        CheckExists();
        if (bytes == nullptr) Abort(kArgumentNullException, "source");
        return bytes;
    }

    // FixedStringMethods.CopyFrom: `target` becomes the whole text if it fits
    // (length at most target's capacity); otherwise it is left as it was.
    // Returns whether the text was copied.
    template <int N>
    bool CopyTo(FixedString<N>& target) const {
        const uint8_t* source = CopySource();
        if (length > FixedString<N>::kCapacity) return false;
        std::memcpy(target.bytes, source, static_cast<size_t>(length));
        target.bytes[length] = 0;
        target.utf8LengthInBytes = static_cast<uint16_t>(length);
        return true;
    }

    void Dispose() {
        auto isDefaultValue = Host::Bound<Host::SafetyQueryFn>(Host::kIsDefaultValue);
        if (!isDefaultValue(&safety) &&
            (safety.versionNode == nullptr || (safety.version & ~7u) != *safety.versionNode)) {
            Abort(kObjectDisposedException, "The NativeArray has been disposed, it is not allowed to access it");
        }
        CheckDeallocateAndThrow(safety);
        CheckExists();
        AllocatorManager::Free(allocator, bytes, 0);
        if (!Host::Bound<Host::SafetyQueryFn>(Host::kIsTempMemoryHandle)(&safety))
            Host::Bound<Host::SafetyCheckFn>(Host::kReleaseSafetyHandle)(&safety);
        bytes = nullptr;
        length = 0;
        capacity = 0;
        created = false;
    }

private:
    static constexpr int32_t kAlignment = 8;

    void CheckExists() const {
        if (__builtin_expect(!created, 0))
            Abort(kInvalidOperationException, "NativeText has yet to be created or has been destroyed!");
    }

    // New room of at least `needed` bytes (doubling), the text copied over.
    [[gnu::noinline]] void Grow(int32_t needed) {
        int64_t newCapacity = capacity > 0 ? capacity : 1;
        while (newCapacity < needed) newCapacity *= 2;
        auto* newBytes = static_cast<uint8_t*>(AllocatorManager::Allocate(allocator, newCapacity, kAlignment));
        if (length > 0) std::memcpy(newBytes, bytes, static_cast<size_t>(length));
        uint8_t* oldBytes = bytes;
        bytes = newBytes;
        capacity = static_cast<int32_t>(newCapacity);
        AllocatorManager::Free(allocator, oldBytes, 0);
    }
};

}  // namespace Kovrel
