// A deliverable-shaped library used only by the tests: a small parallel-for
// job over the host services (driver, output write, list append). Its job
// record: testing/TestJobs.h.
#include <cstdint>

#include "host/JobServices.h"
#include "host/ModuleTable.h"
#include "kovrel/entries.h"
#include "testing/TestJobs.h"

// The test entries, declared before their definitions (Kovrel_Initialize is
// the public header's); they have the update entries' signature.
KOVREL_EXPORT void KovrelTest_DoubleAndCollectOdd(void* jobData, void* additionalPtr, void* bufferRangePatchData,
                                                  void* ranges, int32_t jobIndex);

using namespace Kovrel;

namespace {

using testing_support::DoubleAndCollectOddJob;

constexpr Module kModules[] = {
    Module{"KovrelTest_DoubleAndCollectOdd", ModuleUses::kUpdateJob, false},
};

}  // namespace

KOVREL_EXPORT void KovrelTest_DoubleAndCollectOdd(void* jobData, void*, void* bufferRangePatchData, void* ranges,
                                                  int32_t jobIndex) {
    auto* job = static_cast<DoubleAndCollectOddJob*>(jobData);
    RunParallelFor(jobData, bufferRangePatchData, ranges, jobIndex, [job](int32_t i) {
        const int32_t v = job->values[i];
        if ((v & 1) != 0) job->appended.AddNoResize(i);
        job->output.Write(i, v * 2);
    });
}

KOVREL_EXPORT void Kovrel_Initialize(KovrelResolveFn resolve) { InitializeModules(resolve, kModules); }
