// A deliverable-shaped library used only by the tests: a small parallel-for
// job over the host services (driver, output write, list append).
#include <cstdint>

#include "host/JobServices.h"
#include "host/ModuleTable.h"
#include "kovrel/entries.h"

// The test entries, declared before their definitions (Kovrel_Initialize is
// the public header's); they have the update entries' signature.
KOVREL_EXPORT void KovrelTest_DoubleAndCollectOdd(void* jobData, void* additionalPtr, void* bufferRangePatchData,
                                                  void* ranges, int32_t jobIndex);
KOVREL_EXPORT void KovrelTest_MemoryPass(void* jobData, void* additionalPtr, void* bufferRangePatchData, void* ranges,
                                         int32_t jobIndex);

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

// Job data of the memory pass (the update benchmark's baseline): the bytes an
// update run touches and no work. Per index it reads the whole record, writes
// back the record's 16 bytes of Core state (Status to Time) and stores one
// output element (range check, write check, store), as the update job does.
struct MemoryPassJob {
    uint8_t* motions;                     // 0: element 0 of the motion array
    int32_t stride;                       // 8: record stride in bytes
    int32_t elementSize;                  // 12: output element size: 4, 8, 12 or 16 bytes
    double unused[2];                     // 16
    NativeListParallelWriter unusedList;  // 32: not touched
    NativeArray<uint8_t> output;          // 56: elementSize bytes per element; length in elements
};
static_assert(offsetof(MemoryPassJob, unusedList) == 32 && offsetof(MemoryPassJob, output) == 56);

constexpr size_t kStartValueOffset = 88;  // StartValue follows the 88-byte core record

template <int32_t N>
void MemoryPassIndex(MemoryPassJob* job, int32_t i) {
    uint8_t* record = job->motions + static_cast<size_t>(i) * static_cast<size_t>(job->stride);
    // Read every 8-byte word of the record.
    uint64_t fold = 0;
    for (int32_t k = 0; k + 8 <= job->stride; k += 8) {
        uint64_t word;
        __builtin_memcpy(&word, record + k, 8);
        fold ^= word;
    }
    // Write the Core state back; the barrier keeps the loads and the store.
    uint64_t state0, state1;
    __builtin_memcpy(&state0, record, 8);
    __builtin_memcpy(&state1, record + 8, 8);
    asm volatile("" : "+r"(state0), "+r"(state1) : "r"(fold));
    __builtin_memcpy(record, &state0, 8);
    __builtin_memcpy(record + 8, &state1, 8);
    // Store the start value as output element i.
    NativeArray<uint8_t>& out = job->output;
    if (i < out.minIndex || i > out.maxIndex || static_cast<uint32_t>(i) >= static_cast<uint32_t>(out.length))
        out.FailOutOfRangeError(i);
    CheckWriteAndThrow(out.safety);
    __builtin_memcpy(out.buffer + static_cast<size_t>(i) * N, record + kStartValueOffset, N);
}

template <int32_t N>
void MemoryPass(void* jobData, void* bufferRangePatchData, void* ranges, int32_t jobIndex) {
    auto* job = static_cast<MemoryPassJob*>(jobData);
    if (job->stride < static_cast<int32_t>(kStartValueOffset) + N)
        Abort(kArgumentException, "KovrelTest_MemoryPass: stride too small for the element size");
    RunParallelFor(jobData, bufferRangePatchData, ranges, jobIndex, [job](int32_t i) { MemoryPassIndex<N>(job, i); });
}

constexpr Module kModules[] = {
    Module{"KovrelTest_DoubleAndCollectOdd", ModuleUses::kUpdateJob, false},
    Module{"KovrelTest_MemoryPass", ModuleUses::kUpdateJob, false},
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

KOVREL_EXPORT void KovrelTest_MemoryPass(void* jobData, void*, void* bufferRangePatchData, void* ranges,
                                         int32_t jobIndex) {
    switch (static_cast<MemoryPassJob*>(jobData)->elementSize) {
        case 4: return MemoryPass<4>(jobData, bufferRangePatchData, ranges, jobIndex);
        case 8: return MemoryPass<8>(jobData, bufferRangePatchData, ranges, jobIndex);
        case 12: return MemoryPass<12>(jobData, bufferRangePatchData, ranges, jobIndex);
        case 16: return MemoryPass<16>(jobData, bufferRangePatchData, ranges, jobIndex);
        default: Abort(kArgumentException, "KovrelTest_MemoryPass: element size must be 4, 8, 12 or 16");
    }
}

KOVREL_EXPORT void Kovrel_Initialize(KovrelResolveFn resolve) { InitializeModules(resolve, kModules); }
