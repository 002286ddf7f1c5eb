// The 21 update job instances, written out once.
//
// Each row: adapter, value type, options type, record stride, offset of
// EndValue, offset of Options, the host functions its module uses. The entry
// Kovrel_MotionUpdateJob_<Adapter> and its module are generated from the row;
// the record layout is checked against the row at compile time.
#pragma once

#include <cstddef>

#include "Runtime/Adapters/FixedStringMotionAdapters.h"
#include "Runtime/Adapters/PrimitiveMotionAdapters.h"
#include "Runtime/Adapters/PunchMotionAdapters.h"
#include "Runtime/Adapters/ShakeMotionAdapters.h"
#include "Runtime/Adapters/EngineValueMotionAdapters.h"
#include "Runtime/MotionUpdateJob.h"
#include "host/ModuleTable.h"

namespace Kovrel::UpdateEntryUses {
using namespace ModuleUses;
// These masks fill the uses column of the table below. Each is kUpdateJob with further bits ORed
// in, so a row names one mask instead of spelling out the combination.
inline constexpr uint32_t kPlain = kUpdateJob;
// The qualifier is required: this constant hides the imported one of the same name, and an
// unqualified kQuaternion here would refer to the constant being initialized.
inline constexpr uint32_t kQuaternion = kUpdateJob | ModuleUses::kQuaternion;
inline constexpr uint32_t kShake = kUpdateJob | kRandom;
// Used by the five string rows, which are also the ones that pass true for sharedStatics.
inline constexpr uint32_t kString = kUpdateJob | kRandom | kTextContainers;
}  // namespace Kovrel::UpdateEntryUses

// X(Adapter, TValue, TOptions, stride, endValueOffset, optionsOffset, uses, sharedStatics)
#define KOVREL_UPDATE_ENTRIES(X)                                                                          \
    X(FloatMotionAdapter, float, NoOptions, 104, 92, 96, kPlain, false)                                     \
    X(DoubleMotionAdapter, double, NoOptions, 112, 96, 104, kPlain, false)                                  \
    X(IntMotionAdapter, int32_t, IntegerOptions, 104, 92, 96, kPlain, false)                                \
    X(LongMotionAdapter, int64_t, IntegerOptions, 112, 96, 104, kPlain, false)                              \
    X(Vector2MotionAdapter, Vector2, NoOptions, 112, 96, 104, kPlain, false)                                \
    X(Vector3MotionAdapter, Vector3, NoOptions, 120, 100, 112, kPlain, false)                               \
    X(Vector4MotionAdapter, Vector4, NoOptions, 128, 104, 120, kPlain, false)                               \
    X(QuaternionMotionAdapter, Quaternion, NoOptions, 128, 104, 120, kQuaternion, false)                    \
    X(ColorMotionAdapter, Color, NoOptions, 128, 104, 120, kPlain, false)                                   \
    X(RectMotionAdapter, Rect, NoOptions, 128, 104, 120, kPlain, false)                                     \
    X(FloatPunchMotionAdapter, float, PunchOptions, 104, 92, 96, kPlain, false)                             \
    X(Vector2PunchMotionAdapter, Vector2, PunchOptions, 112, 96, 104, kPlain, false)                        \
    X(Vector3PunchMotionAdapter, Vector3, PunchOptions, 120, 100, 112, kPlain, false)                       \
    X(FloatShakeMotionAdapter, float, ShakeOptions, 112, 92, 96, kShake, false)                             \
    X(Vector2ShakeMotionAdapter, Vector2, ShakeOptions, 120, 96, 104, kShake, false)                        \
    X(Vector3ShakeMotionAdapter, Vector3, ShakeOptions, 128, 100, 112, kShake, false)                       \
    X(FixedString32BytesMotionAdapter, FixedString32Bytes, StringOptions, 224, 120, 152, kString, true)     \
    X(FixedString64BytesMotionAdapter, FixedString64Bytes, StringOptions, 288, 152, 216, kString, true)     \
    X(FixedString128BytesMotionAdapter, FixedString128Bytes, StringOptions, 416, 216, 344, kString, true)   \
    X(FixedString512BytesMotionAdapter, FixedString512Bytes, StringOptions, 1184, 600, 1112, kString, true) \
    X(FixedString4096BytesMotionAdapter, FixedString4096Bytes, StringOptions, 8352, 4184, 8280, kString, true)

namespace Kovrel {

// Measures one job instance at compile time; it holds no data and is never instantiated as an
// object here. The adapter comes last, as in MotionUpdateJob, whereas a table row puts it first.
template <class TValue, class TOptions, class TAdapter>
struct UpdateEntryLayout {
    using Record = MotionData<TValue, TOptions>;
    using Job = MotionUpdateJob<TValue, TOptions, TAdapter>;
    // sizeof includes tail padding, so this is the distance between neighbouring records in an
    // array. With ShakeOptions the float record's fields end at 96 + 12 = 108 and the stride is
    // 112; with PunchOptions they end at exactly 104.
    static constexpr size_t kStride = sizeof(Record);
    static constexpr size_t kStartValue = offsetof(Record, StartValue);
    // EndValue follows StartValue directly, so the offset is 88 plus the value's size: 92 for
    // float, 100 for Vector3, 120 for FixedString32Bytes.
    static constexpr size_t kEndValue = offsetof(Record, EndValue);
    // Options follow EndValue: 92 + 4 = 96 for float, 100 + 12 = 112 for Vector3.
    static constexpr size_t kOptions = offsetof(Record, Options);
    static constexpr size_t kOutput = offsetof(Job, Output);
};

// Takes all eight columns because the table passes eight, but ignores uses and statics. The
// offsets 88 and 56 are written here rather than in the rows since they hold for every instance.
// The five conditions share one assertion, so a failure names the adapter but not which number
// differs.
#define KOVREL_CHECK_RECORD(Adapter, TValue, TOptions, stride, endOffset, optionsOffset, uses, statics)   \
    static_assert(UpdateEntryLayout<TValue, TOptions, Adapters::Adapter>::kStride == (stride) &&          \
                      UpdateEntryLayout<TValue, TOptions, Adapters::Adapter>::kStartValue == 88 &&        \
                      UpdateEntryLayout<TValue, TOptions, Adapters::Adapter>::kEndValue == (endOffset) &&  \
                      UpdateEntryLayout<TValue, TOptions, Adapters::Adapter>::kOptions == (optionsOffset) && \
                      UpdateEntryLayout<TValue, TOptions, Adapters::Adapter>::kOutput == 56,              \
                  #Adapter ": record layout");
// Expands to one assertion per row, so a new row is checked as soon as it is added, in each source
// that includes this header.
KOVREL_UPDATE_ENTRIES(KOVREL_CHECK_RECORD)
#undef KOVREL_CHECK_RECORD

using FloatUpdateJob = MotionUpdateJob<float, NoOptions, Adapters::FloatMotionAdapter>;
// These job fields are checked on the float instance alone, while Output is checked for each row
// above. Reordering or resizing a field ahead of CompletedIndexList in a way that moves one of
// these offsets stops the build here.
static_assert(offsetof(FloatUpdateJob, DeltaTime0) == 8 && offsetof(FloatUpdateJob, DeltaTime1) == 16 &&
              offsetof(FloatUpdateJob, DeltaTime2) == 24 && offsetof(FloatUpdateJob, CompletedIndexList) == 32);

}  // namespace Kovrel
