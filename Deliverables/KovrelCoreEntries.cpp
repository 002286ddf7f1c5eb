// Deliverables kovrelcore and kovrelcore_dbg: the 21 update entries and the
// standalone curve entry. The two libraries are built from this one file,
// optimised and unoptimised, and give the same bits.
//
// Every entry is defined against its declaration in the public header, so a
// signature that drifts from it does not compile; the records behind the
// public pointer types are checked against the internal ones.
#include <cstdint>

#include "Deliverables/PublicInterfaceChecks.h"
#include "Runtime/Collections/NativeAnimationCurve.h"
#include "Runtime/MotionUpdateEntries.h"
#include "host/ModuleTable.h"
#include "kovrel/kovrel.h"

using namespace Kovrel;

#define KOVREL_DEFINE_UPDATE_ENTRY(Adapter, TValue, TOptions, stride, endOffset, optionsOffset, uses, statics)   \
    KOVREL_EXPORT void Kovrel_MotionUpdateJob_##Adapter(void* jobData, void* additionalPtr,                       \
                                                       void* bufferRangePatchData, void* ranges, int32_t jobIndex) { \
        MotionUpdateJob<TValue, TOptions, Adapters::Adapter>::Run(jobData, additionalPtr, bufferRangePatchData,   \
                                                                  ranges, jobIndex);                            \
    }
KOVREL_UPDATE_ENTRIES(KOVREL_DEFINE_UPDATE_ENTRY)
#undef KOVREL_DEFINE_UPDATE_ENTRY

KOVREL_EXPORT float Kovrel_NativeAnimationCurveHelper_Evaluate(const KovrelKeyframe* keys, int32_t length,
                                                               int32_t preWrapMode, int32_t postWrapMode, float time) {
    return Collections::NativeAnimationCurveHelper::Evaluate(FromPublic<Keyframe>(keys), length, preWrapMode,
                                                             postWrapMode, time);
}

namespace {
#define KOVREL_UPDATE_MODULE(Adapter, TValue, TOptions, stride, endOffset, optionsOffset, uses, statics) \
    Module{"Kovrel_MotionUpdateJob_" #Adapter, UpdateEntryUses::uses, statics},
constexpr Module kModules[] = {
    KOVREL_UPDATE_ENTRIES(KOVREL_UPDATE_MODULE)
    Module{"Kovrel_NativeAnimationCurveHelper_Evaluate", ModuleUses::kAbortOnly, false},
};
#undef KOVREL_UPDATE_MODULE
}  // namespace

KOVREL_EXPORT void Kovrel_Initialize(KovrelResolveFn resolve) { InitializeModules(resolve, kModules); }
