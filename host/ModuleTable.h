// Modules and initialization.
//
// A deliverable holds one module per entry (update entry or standalone
// entry). Each module names the host functions it uses; Kovrel_Initialize
// first lets every module ask the resolver for its names, keeping the
// addresses untested, then sets up the shared statics if any module has them.
//
//   Kovrel_Initialize(resolve)
//     for module in table:   for name in module.uses:  slot[name] = resolve(name)
//     if any module has shared statics:  SetupSharedStatics()
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/HostFunctions.h"
#include "host/SharedStatics.h"

namespace Kovrel {

using HostResolver = void* (*)(const char* name);

struct Module {
    const char* entryName;  // the exported entry this module serves
    uint32_t uses;          // bit mask of Host::HostFunction
    bool hasSharedStatics;  // allocator table and safety ids
};

template <size_t Count>
inline void InitializeModules(HostResolver resolve, const Module (&modules)[Count]) {
    bool anyStatics = false;
    for (const Module& module : modules) {
        for (uint32_t id = 0; id < Host::kHostFunctionCount; ++id) {
            if ((module.uses & Host::Uses(static_cast<Host::HostFunction>(id))) != 0)
                Host::g_HostFunctions.slots[id] = resolve(Host::kHostFunctionNames[id]);
        }
        anyStatics = anyStatics || module.hasSharedStatics;
    }
    if (anyStatics) SetupSharedStatics();
}

// What the modules of each kind use.
namespace ModuleUses {
using namespace Host;
inline constexpr uint32_t kAbortOnly = Uses(kBurstAbort);
// Statics setup: shared memory, the thread count and the static safety ids.
inline constexpr uint32_t kStatics = Uses(kGetOrCreateSharedMemory) | Uses(kGetThreadIndexCount) | Uses(kNewStaticSafetyId);
// Every update entry: ranges, output patching, checks on Output, the list and
// the curve's key list, and the abort.
inline constexpr uint32_t kUpdateJob = Uses(kBurstAbort) | Uses(kGetWorkStealingRange) | Uses(kPatchBufferMinMaxRanges) |
                                       Uses(kCheckWriteAndThrowNoEarlyOut) | Uses(kCheckReadAndThrowNoEarlyOut);
inline constexpr uint32_t kRandom = Uses(kHash128ComputeFromPtr);
inline constexpr uint32_t kQuaternion = Uses(kQuaternionLerpUnclamped);
// Text containers and allocators: temporary buffer with its safety handle,
// host and custom allocators.
inline constexpr uint32_t kTextContainers =
    Uses(kBurstAbort) | Uses(kCheckWriteAndThrowNoEarlyOut) | Uses(kCheckReadAndThrowNoEarlyOut) |
    Uses(kCheckDeallocateAndThrow) | Uses(kCreateSafetyHandle) | Uses(kReleaseSafetyHandle) |
    Uses(kGetTempMemoryHandle) | Uses(kIsTempMemoryHandle) | Uses(kIsDefaultValue) |
    Uses(kSetBumpSecondaryVersionOnScheduleWrite) | Uses(kMallocTracked) | Uses(kFreeTracked) | kStatics;
}  // namespace ModuleUses

}  // namespace Kovrel
