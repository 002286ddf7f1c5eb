// Job data of the test-only job library kovreltestjobs (TestJobEntries.cpp),
// shared by the library and the programs that run its entries. Both records
// have the shape of every update job: the list writer at 32, Output at 56.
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

// KovrelTest_MemoryPass (the update benchmark's baseline): the bytes an
// update run touches and no work. Per index it reads the whole record, writes
// back the record's 16 bytes of Core state (Status to Time) and stores one
// output element (range check, write check, store), as the update job does.
struct MemoryPassJob {
    uint8_t* motions;                             // 0: element 0 of the motion array
    int32_t stride;                               // 8: record stride in bytes
    int32_t elementSize;                          // 12: output element size: 4, 8, 12 or 16 bytes
    double unused[2];                             // 16: not read
    Kovrel::NativeListParallelWriter unusedList;  // 32: not touched
    Kovrel::NativeArray<uint8_t> output;          // 56: elementSize bytes per element; length in elements
};
static_assert(offsetof(MemoryPassJob, unusedList) == 32 && offsetof(MemoryPassJob, output) == 56);

}  // namespace testing_support
