// Container safety checks, decided inline.
//
// A read is allowed when the handle has a version node and its version, with
// the write- and dispose-denied bits masked off, equals the node's; a write
// likewise with the read- and dispose-denied bits masked off. Only when the
// inline test fails is the host asked: it returns if it allows the access after
// all and does not return if it denies it. Checks never change a result.
#pragma once

#include "host/HostFunctions.h"

namespace Kovrel {

inline constexpr uint32_t kSafetyReadDenied = 1;
inline constexpr uint32_t kSafetyWriteDenied = 2;
inline constexpr uint32_t kSafetyDisposeDenied = 4;

[[gnu::noinline, gnu::cold]] inline void HostCheckRead(const AtomicSafetyHandle& handle) {
    Host::Bound<Host::SafetyCheckFn>(Host::kCheckReadAndThrowNoEarlyOut)(&handle);
}

[[gnu::noinline, gnu::cold]] inline void HostCheckWrite(const AtomicSafetyHandle& handle) {
    Host::Bound<Host::SafetyCheckFn>(Host::kCheckWriteAndThrowNoEarlyOut)(&handle);
}

inline bool ReadAllowedInline(const AtomicSafetyHandle& handle) {
    return handle.versionNode != nullptr &&
           (handle.version & ~(kSafetyWriteDenied | kSafetyDisposeDenied)) == *handle.versionNode;
}

inline bool WriteAllowedInline(const AtomicSafetyHandle& handle) {
    return handle.versionNode != nullptr &&
           (handle.version & ~(kSafetyReadDenied | kSafetyDisposeDenied)) == *handle.versionNode;
}

inline void CheckReadAndThrow(const AtomicSafetyHandle& handle) {
    if (__builtin_expect(!ReadAllowedInline(handle), 0)) HostCheckRead(handle);
}

inline void CheckWriteAndThrow(const AtomicSafetyHandle& handle) {
    if (__builtin_expect(!WriteAllowedInline(handle), 0)) HostCheckWrite(handle);
}

// Deallocation always asks the host.
inline void CheckDeallocateAndThrow(const AtomicSafetyHandle& handle) {
    Host::Bound<Host::SafetyCheckFn>(Host::kCheckDeallocateAndThrow)(&handle);
}

}  // namespace Kovrel
