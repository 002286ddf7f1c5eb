// A deliverable-shaped library used only by the tests: a small parallel-for
// job over the host services (driver, output write, list append).
#include <cstdint>

#include "host/JobServices.h"
#include "host/ModuleTable.h"

#define KOVREL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Kovrel;

namespace {

// Job data in the shape of every update job: Output at 56.
struct TestJob {
    int32_t* values;                        // 0: input per index
    double unused[3];                       // 8
    NativeListParallelWriter appended;      // 32: every index with an odd value
    NativeArray<int32_t> output;            // 56: value * 2 at each index
};
static_assert(offsetof(TestJob, appended) == 32 && offsetof(TestJob, output) == 56);

constexpr Module kModules[] = {
    Module{"KovrelTest_DoubleAndCollectOdd", ModuleUses::kUpdateJob, false},
};

}  // namespace

KOVREL_EXPORT void KovrelTest_DoubleAndCollectOdd(void* jobData, void*, void* bufferRangePatchData, void* ranges,
                                                  int32_t jobIndex) {
    auto* job = static_cast<TestJob*>(jobData);
    RunParallelFor(jobData, bufferRangePatchData, ranges, jobIndex, [job](int32_t i) {
        const int32_t v = job->values[i];
        if ((v & 1) != 0) job->appended.AddNoResize(i);
        job->output.Write(i, v * 2);
    });
}

KOVREL_EXPORT void Kovrel_Initialize(void* (*resolve)(const char* name)) { InitializeModules(resolve, kModules); }
