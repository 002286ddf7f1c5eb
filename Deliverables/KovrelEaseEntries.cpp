// Deliverable kovrelease: the easing dispatcher, the identity and the sine,
// quad, cubic, quart, quint, expo and circ functions, InBack and OutBack.
#include <cstdint>

#include "Deliverables/EntryLists.h"
#include "Runtime/EaseUtility.h"
#include "host/ModuleTable.h"

#define KOVREL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Kovrel;

KOVREL_EXPORT float Kovrel_EaseUtility_Evaluate(float t, int32_t ease) {
    return EaseUtility::Evaluate(t, static_cast<Ease>(ease));
}

#define KOVREL_DEFINE_EASE_ENTRY(Name) \
    KOVREL_EXPORT float Kovrel_EaseUtility_##Name(float x) { return EaseUtility::Name(x); }
KOVREL_EASE_ENTRIES(KOVREL_DEFINE_EASE_ENTRY)
#undef KOVREL_DEFINE_EASE_ENTRY

namespace {
#define KOVREL_EASE_MODULE(Name) Module{"Kovrel_EaseUtility_" #Name, ModuleUses::kAbortOnly, false},
constexpr Module kModules[] = {
    Module{"Kovrel_EaseUtility_Evaluate", ModuleUses::kAbortOnly, false},
    KOVREL_EASE_ENTRIES(KOVREL_EASE_MODULE)
};
#undef KOVREL_EASE_MODULE
}  // namespace

KOVREL_EXPORT void Kovrel_Initialize(void* (*resolve)(const char* name)) { InitializeModules(resolve, kModules); }
