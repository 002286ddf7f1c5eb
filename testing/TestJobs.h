// Job data of the test-only job library kovreltestjobs (TestJobEntries.cpp),
// shared by the library and the tests that run its entry. The record has the
// shape of every update job: the list writer at 32, Output at 56.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/JobServices.h"

namespace testing_support {

// KovrelTest_DoubleAndCollectOdd: output[i] = 2 values[i], and i is appended
// to the list when values[i] is odd (append before write).
struct DoubleAndCollectOddJob {
    int32_t* values;                            // 0: input per index
    double unused[3];                           // 8: not read
    Kovrel::NativeListParallelWriter appended;  // 32: every index with an odd value
    Kovrel::NativeArray<int32_t> output;        // 56: value * 2 at each index
};
static_assert(offsetof(DoubleAndCollectOddJob, appended) == 32 && offsetof(DoubleAndCollectOddJob, output) == 56 &&
              sizeof(DoubleAndCollectOddJob) == 96);

}  // namespace testing_support
