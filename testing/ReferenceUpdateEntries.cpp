// kovrelreference: a deliverable-shaped library used only by the tests. It
// holds the reference per-motion update (testing/ReferenceUpdateJob.h) for
// each of the 21 update entries, built with the flags of kovrelcore, as
// KovrelReference_MotionUpdateJob_<Adapter>.
#include <cstdint>

#include "Runtime/MotionUpdateEntries.h"
#include "host/ModuleTable.h"
#include "kovrel/entries.h"
#include "testing/ReferenceUpdateJob.h"

// The reference entries, declared before their definitions (Kovrel_Initialize
// is the public header's); they have the update entries' signature.
#define KOVREL_DECLARE_REFERENCE_ENTRY(Adapter, ...)                                                        \
    KOVREL_EXPORT void KovrelReference_MotionUpdateJob_##Adapter(void* jobData, void* additionalPtr,        \
                                                                void* bufferRangePatchData, void* ranges, \
                                                                int32_t jobIndex);
KOVREL_UPDATE_ENTRIES(KOVREL_DECLARE_REFERENCE_ENTRY)
#undef KOVREL_DECLARE_REFERENCE_ENTRY

using namespace Kovrel;

#define KOVREL_REFERENCE_ENTRY(Adapter, TValue, TOptions, stride, endOffset, optionsOffset, uses, statics)           \
    KOVREL_EXPORT void KovrelReference_MotionUpdateJob_##Adapter(void* jobData, void* additionalPtr,                  \
                                                                void* bufferRangePatchData, void* ranges,            \
                                                                int32_t jobIndex) {                                  \
        testing_support::ReferenceUpdateJob<TValue, TOptions, Adapters::Adapter>::Run(jobData, additionalPtr,        \
                                                                                      bufferRangePatchData, ranges,  \
                                                                                      jobIndex);                     \
    }
KOVREL_UPDATE_ENTRIES(KOVREL_REFERENCE_ENTRY)
#undef KOVREL_REFERENCE_ENTRY

namespace {
#define KOVREL_REFERENCE_MODULE(Adapter, TValue, TOptions, stride, endOffset, optionsOffset, uses, statics) \
    Module{"KovrelReference_MotionUpdateJob_" #Adapter, UpdateEntryUses::uses, statics},
constexpr Module kModules[] = {KOVREL_UPDATE_ENTRIES(KOVREL_REFERENCE_MODULE)};
#undef KOVREL_REFERENCE_MODULE
}  // namespace

KOVREL_EXPORT void Kovrel_Initialize(KovrelResolveFn resolve) { InitializeModules(resolve, kModules); }
