// Deliverable kovrelease: the easing dispatcher, the identity and the sine,
// quad, cubic, quart, quint, expo and circ functions, InBack and OutBack.
// Entries are defined against their declarations in the public header; the
// list of easing entries is the header's.
#include <cstdint>

#include "Deliverables/PublicInterfaceChecks.h"
#include "Runtime/EaseUtility.h"
#include "host/ModuleTable.h"
#include "kovrel/kovrel.h"

using namespace Kovrel;

// Flattened: the dispatcher's switch sits in the entry itself, not behind a jump.
KOVREL_EXPORT [[gnu::flatten]] float Kovrel_EaseUtility_Evaluate(float t, int32_t ease) {
    return EaseUtility::Evaluate(t, static_cast<Ease>(ease));
}

#define KOVREL_DEFINE_EASE_ENTRY(Name) \
    KOVREL_EXPORT float Kovrel_EaseUtility_##Name(float x) { return EaseUtility::Name(x); }
KOVREL_CORE_EASE_ENTRIES(KOVREL_DEFINE_EASE_ENTRY)
#undef KOVREL_DEFINE_EASE_ENTRY

namespace {
#define KOVREL_EASE_MODULE(Name) Module{"Kovrel_EaseUtility_" #Name, ModuleUses::kAbortOnly, false},
constexpr Module kModules[] = {
    Module{"Kovrel_EaseUtility_Evaluate", ModuleUses::kAbortOnly, false},
    KOVREL_CORE_EASE_ENTRIES(KOVREL_EASE_MODULE)
};
#undef KOVREL_EASE_MODULE
}  // namespace

KOVREL_EXPORT void Kovrel_Initialize(KovrelResolveFn resolve) { InitializeModules(resolve, kModules); }
