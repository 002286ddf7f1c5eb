// kovrelreference: a deliverable-shaped library used only by the tests. It
// holds the reference per-motion update (testing/ReferenceUpdateJob.h) for
// each of the 21 update entries, built with the flags of kovrelcore, as
// KovrelReference_MotionUpdateJob_<Adapter>.
#include <cstdint>

#include "Runtime/MotionUpdateEntries.h"
#include "host/ModuleTable.h"
#include "testing/ReferenceUpdateJob.h"

#define KOVREL_EXPORT extern "C" __attribute__((visibility("default")))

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

KOVREL_EXPORT void Kovrel_Initialize(void* (*resolve)(const char* name)) { InitializeModules(resolve, kModules); }
