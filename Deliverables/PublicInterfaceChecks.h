// The internal records against the public ones of include/kovrel/.
//
// The libraries work on their own C++ types (Kovrel::Keyframe,
// Kovrel::MotionData<float, NoOptions>, ...); hosts see the C records of the
// public header (KovrelKeyframe, KovrelFloatMotion, ...). The entry files
// convert pointers from one to the other at the boundary, which is sound only
// while both describe the same bytes: every size, alignment, field offset and
// constant they share is compared here, at compile time, in every entry file.
#pragma once

#include <cstddef>
#include <type_traits>

#include "Runtime/Ease.h"
#include "Runtime/Internal/RandomHelper.h"
#include "Runtime/Internal/RichTextSymbol.h"
#include "Runtime/MotionUpdateEntries.h"
#include "host/FixedString.h"
#include "host/HostTypes.h"
#include "host/JobServices.h"
#include "host/Random.h"
#include "host/SafetyChecks.h"
#include "kovrel/kovrel.h"

namespace Kovrel::PublicInterfaceChecks {

// Turns layout drift between the internal and the public records into a build failure. kSameShape
// compares size and alignment, KOVREL_SAME_OFFSET compares field positions, and the assertions
// below apply them to one pair of records after another, while enum values and constants are
// compared directly. Update instances take a detour through InternalRecordOf, which is filled from
// the internal list and read by the rows of the public one. FromPublic at the end repeats the
// shape test on each cast it makes, so the entry files cannot convert between records of different
// size or alignment.
template <class Internal, class Public>
inline constexpr bool kSameShape = sizeof(Internal) == sizeof(Public) && alignof(Internal) == alignof(Public);

// Takes two field names because the spellings can differ, as with Text and text. It compares
// positions only, not field types. A type with a comma in its template arguments would be split by
// the preprocessor, so such a type needs an alias first, as FloatJob has below.
#define KOVREL_SAME_OFFSET(Internal, internalField, Public, publicField) \
    (offsetof(Internal, internalField) == offsetof(Public, publicField))

// Engine values and keys.
static_assert(kSameShape<Vector2, KovrelVector2> && kSameShape<Vector3, KovrelVector3> &&
              kSameShape<Vector4, KovrelVector4> && kSameShape<Quaternion, KovrelQuaternion> &&
              kSameShape<Color, KovrelColor> && kSameShape<Rect, KovrelRect>);
// Shape alone cannot see a changed component order: a quaternion with w first has the same size
// and alignment as one with w last. The offset of w tells them apart, and the offset of a does the
// same for colours.
static_assert(KOVREL_SAME_OFFSET(Quaternion, w, KovrelQuaternion, w) && KOVREL_SAME_OFFSET(Color, a, KovrelColor, a) &&
              KOVREL_SAME_OFFSET(Rect, width, KovrelRect, width) && KOVREL_SAME_OFFSET(Rect, height, KovrelRect, height));
// Keys reach the curve entry as an array, so the record size is also the stride: with a wrong
// size, every key after the first would be read from the wrong place. The in and out tangents and
// weights are checked one by one because swapping such a pair leaves the size unchanged.
static_assert(kSameShape<Keyframe, KovrelKeyframe> && KOVREL_SAME_OFFSET(Keyframe, value, KovrelKeyframe, value) &&
              KOVREL_SAME_OFFSET(Keyframe, inTangent, KovrelKeyframe, inTangent) &&
              KOVREL_SAME_OFFSET(Keyframe, outTangent, KovrelKeyframe, outTangent) &&
              KOVREL_SAME_OFFSET(Keyframe, weightedMode, KovrelKeyframe, weightedMode) &&
              KOVREL_SAME_OFFSET(Keyframe, inWeight, KovrelKeyframe, inWeight) &&
              KOVREL_SAME_OFFSET(Keyframe, outWeight, KovrelKeyframe, outWeight));
// Wrap modes cross the boundary as plain int32_t, so no type ties the two sides together and the
// numbers themselves must agree.
static_assert(static_cast<int32_t>(WrapMode::Once) == KOVREL_WRAP_MODE_ONCE &&
              static_cast<int32_t>(WrapMode::Loop) == KOVREL_WRAP_MODE_LOOP &&
              static_cast<int32_t>(WrapMode::PingPong) == KOVREL_WRAP_MODE_PING_PONG &&
              static_cast<int32_t>(WrapMode::ClampForever) == KOVREL_WRAP_MODE_CLAMP_FOREVER);

// Text.
#define KOVREL_CHECK_FIXED_STRING(N)                                                                            \
    static_assert(kSameShape<FixedString<N>, KovrelFixedString##N##Bytes> &&                                   \
                  KOVREL_SAME_OFFSET(FixedString<N>, bytes, KovrelFixedString##N##Bytes, bytes) &&             \
                  FixedString<N>::kCapacity == KOVREL_FIXED_STRING_##N##_CAPACITY);                            \
    static_assert(kSameShape<RichTextSymbol<N>, KovrelRichTextSymbol##N##Bytes> &&                             \
                  KOVREL_SAME_OFFSET(RichTextSymbol<N>, Text, KovrelRichTextSymbol##N##Bytes, text));
// For N = 32 this compares FixedString<32> with KovrelFixedString32Bytes and its kCapacity with
// KOVREL_FIXED_STRING_32_CAPACITY. A capacity added to the header's list therefore also needs its
// public string record, capacity constant and rich text symbol record before this compiles.
KOVREL_TEXT_CAPACITIES(KOVREL_CHECK_FIXED_STRING)
#undef KOVREL_CHECK_FIXED_STRING
static_assert(static_cast<uint8_t>(RichTextSymbolType::TagStart) == KOVREL_RICH_TEXT_SYMBOL_TAG_START &&
              static_cast<uint8_t>(RichTextSymbolType::TagEnd) == KOVREL_RICH_TEXT_SYMBOL_TAG_END);
// The scramble mode travels as a bare byte that the text entry and the string adapter pass on
// unconverted, so a difference in numbering would select another mode without any error.
static_assert(static_cast<uint8_t>(ScrambleMode::Custom) == KOVREL_SCRAMBLE_CUSTOM &&
              static_cast<uint8_t>(ScrambleMode::All) == KOVREL_SCRAMBLE_ALL);

// Random state, hash, safety handles, lists, allocators.
static_assert(kSameShape<Random, KovrelRandom> && kSameShape<Hash128, KovrelHash128> &&
              KOVREL_SAME_OFFSET(Hash128, u64_1, KovrelHash128, u64_1));
// A macro and a C++ constant have nothing that links them, so a change to just one of them is
// stopped here.
static_assert(RandomHelper::kZeroFoldSeed == KOVREL_ZERO_FOLD_SEED);
static_assert(kSameShape<AtomicSafetyHandle, KovrelAtomicSafetyHandle> &&
              KOVREL_SAME_OFFSET(AtomicSafetyHandle, version, KovrelAtomicSafetyHandle, version) &&
              KOVREL_SAME_OFFSET(AtomicSafetyHandle, staticSafetyId, KovrelAtomicSafetyHandle, staticSafetyId));
static_assert(kSafetyReadDenied == KOVREL_SAFETY_READ_DENIED && kSafetyWriteDenied == KOVREL_SAFETY_WRITE_DENIED &&
              kSafetyDisposeDenied == KOVREL_SAFETY_DISPOSE_DENIED);
// The GetSymbols entries cast the host's KovrelUnsafeList to this header and work on it in place,
// so length and capacity must mean the same bytes on both sides.
static_assert(kSameShape<UnsafeListHeader, KovrelUnsafeList> &&
              KOVREL_SAME_OFFSET(UnsafeListHeader, length, KovrelUnsafeList, length) &&
              KOVREL_SAME_OFFSET(UnsafeListHeader, capacity, KovrelUnsafeList, capacity) &&
              KOVREL_SAME_OFFSET(UnsafeListHeader, allocatorIndex, KovrelUnsafeList, allocatorIndex) &&
              KOVREL_SAME_OFFSET(UnsafeListHeader, allocatorVersion, KovrelUnsafeList, allocatorVersion));
static_assert(kSameShape<AllocatorBlock, KovrelAllocatorBlock> &&
              KOVREL_SAME_OFFSET(AllocatorBlock, bytes, KovrelAllocatorBlock, bytes) &&
              KOVREL_SAME_OFFSET(AllocatorBlock, alignment, KovrelAllocatorBlock, alignment) &&
              KOVREL_SAME_OFFSET(AllocatorBlock, allocatorIndex, KovrelAllocatorBlock, allocatorIndex) &&
              KOVREL_SAME_OFFSET(AllocatorBlock, allocatorVersion, KovrelAllocatorBlock, allocatorVersion));
// These records are elements of a table, so the size matters as much as the offsets: a difference
// in size would displace every entry after the first.
static_assert(kSameShape<AllocatorTableEntry, KovrelAllocatorTableEntry> &&
              KOVREL_SAME_OFFSET(AllocatorTableEntry, state, KovrelAllocatorTableEntry, state) &&
              KOVREL_SAME_OFFSET(AllocatorTableEntry, version, KovrelAllocatorTableEntry, version) &&
              KOVREL_SAME_OFFSET(AllocatorTableEntry, installed, KovrelAllocatorTableEntry, installed));
// The GetSymbols entries receive the allocator as a plain int32_t, so the number a host passes
// must name the same allocator inside.
static_assert(kAllocatorNone == KOVREL_ALLOCATOR_NONE && kAllocatorInvalid == KOVREL_ALLOCATOR_INVALID &&
              kAllocatorTemp == KOVREL_ALLOCATOR_TEMP && kAllocatorPersistent == KOVREL_ALLOCATOR_PERSISTENT &&
              kFirstCustomAllocatorIndex == KOVREL_ALLOCATOR_FIRST_CUSTOM &&
              kAllocatorTableEntries == KOVREL_ALLOCATOR_TABLE_ENTRIES);

// The motion core, its curve and the options.
using Core = MotionData<>;
// The core fields are compared one by one here. The checks per update instance further down look
// only at the total shape, EndValue, Options and the size of StartValue.
static_assert(kSameShape<Core, KovrelMotionData> && KOVREL_SAME_OFFSET(Core, Time, KovrelMotionData, Time) &&
              KOVREL_SAME_OFFSET(Core, Speed, KovrelMotionData, Speed) &&
              KOVREL_SAME_OFFSET(Core, Duration, KovrelMotionData, Duration) &&
              KOVREL_SAME_OFFSET(Core, Ease, KovrelMotionData, Ease) &&
              KOVREL_SAME_OFFSET(Core, AnimationCurve, KovrelMotionData, AnimationCurve) &&
              KOVREL_SAME_OFFSET(Core, TimeKind, KovrelMotionData, TimeKind) &&
              KOVREL_SAME_OFFSET(Core, Delay, KovrelMotionData, Delay) &&
              KOVREL_SAME_OFFSET(Core, Loops, KovrelMotionData, Loops) &&
              KOVREL_SAME_OFFSET(Core, DelayType, KovrelMotionData, DelayType) &&
              KOVREL_SAME_OFFSET(Core, LoopType, KovrelMotionData, LoopType));
// Exchanging the two wrap modes on one side would not change the size, so both offsets are
// compared.
static_assert(kSameShape<Collections::NativeAnimationCurve, KovrelNativeAnimationCurve> &&
              KOVREL_SAME_OFFSET(Collections::NativeAnimationCurve, PreWrapMode, KovrelNativeAnimationCurve, preWrapMode) &&
              KOVREL_SAME_OFFSET(Collections::NativeAnimationCurve, PostWrapMode, KovrelNativeAnimationCurve, postWrapMode));
static_assert(kSameShape<Collections::KeyframeList, KovrelKeyframeList> &&
              KOVREL_SAME_OFFSET(Collections::KeyframeList, listData, KovrelKeyframeList, listData));
// Selected values are compared, not whole enums. With implicit numbering, a value inserted before
// InOutBounce on one side moves its number and fails here, which matters because
// Kovrel_EaseUtility_Evaluate casts the host's integer straight to Ease.
static_assert(static_cast<uint8_t>(MotionStatus::Released) == KOVREL_MOTION_STATUS_RELEASED &&
              static_cast<uint8_t>(MotionStatus::Stopped) == KOVREL_MOTION_STATUS_STOPPED &&
              static_cast<uint8_t>(LoopType::Rewind) == KOVREL_LOOP_TYPE_REWIND &&
              static_cast<int32_t>(Ease::InOutBounce) == KOVREL_EASE_IN_OUT_BOUNCE &&
              static_cast<int32_t>(Ease::AnimationCurve) == KOVREL_EASE_ANIMATION_CURVE &&
              static_cast<uint8_t>(RoundingMode::Floor) == KOVREL_ROUNDING_FLOOR);
// The string adapter reads RandomSeed and CustomScrambleChars straight from this record; at a
// wrong offset it would still run, but produce different scramble characters.
static_assert(kSameShape<NoOptions, KovrelNoOptions> && kSameShape<IntegerOptions, KovrelIntegerOptions> &&
              kSameShape<PunchOptions, KovrelPunchOptions> && kSameShape<ShakeOptions, KovrelShakeOptions> &&
              kSameShape<StringOptions, KovrelStringOptions> &&
              KOVREL_SAME_OFFSET(ShakeOptions, RandomSeed, KovrelShakeOptions, RandomSeed) &&
              KOVREL_SAME_OFFSET(StringOptions, CustomScrambleChars, KovrelStringOptions, CustomScrambleChars) &&
              KOVREL_SAME_OFFSET(StringOptions, RandomSeed, KovrelStringOptions, RandomSeed));

// Every update instance: the public row (record type, stride, offsets, output
// element) against the internal table, which both lists must name in full.
template <class TAdapter>
struct InternalRecordOf;
// Maps an adapter to its internal record. The primary template stays undefined, so asking for an
// adapter without a row is a compile error. The unused parameters are there because the list
// passes eight arguments per row.
#define KOVREL_INTERNAL_RECORD(Adapter, TValue, TOptions, stride, endOffset, optionsOffset, uses, statics) \
    template <>                                                                                          \
    struct InternalRecordOf<Adapters::Adapter> {                                                         \
        using Type = MotionData<TValue, TOptions>;                                                       \
    };
// An adapter listed twice would define the same specialization twice and not compile. A public row
// whose adapter has no internal row fails on the undefined primary template. The opposite case, an
// internal row without a public one, is left to the row counts below: each row expands to +1, so
// 21 against 20 fails.
KOVREL_UPDATE_ENTRIES(KOVREL_INTERNAL_RECORD)
#undef KOVREL_INTERNAL_RECORD

#define KOVREL_CHECK_INSTANCE(Adapter, Record, TValue, TOptions, stride, endOffset, optionsOffset, element)         \
    static_assert(kSameShape<InternalRecordOf<Adapters::Adapter>::Type, Record> &&                                 \
                      KOVREL_SAME_OFFSET(InternalRecordOf<Adapters::Adapter>::Type, EndValue, Record, EndValue) && \
                      KOVREL_SAME_OFFSET(InternalRecordOf<Adapters::Adapter>::Type, Options, Record, Options) &&   \
                      sizeof(InternalRecordOf<Adapters::Adapter>::Type::StartValue) == (element),                   \
                  #Adapter ": public record");
KOVREL_UPDATE_INSTANCES(KOVREL_CHECK_INSTANCE)
#undef KOVREL_CHECK_INSTANCE

#define KOVREL_COUNT_ROW(...) +1
static_assert(0 KOVREL_UPDATE_ENTRIES(KOVREL_COUNT_ROW) == 0 KOVREL_UPDATE_INSTANCES(KOVREL_COUNT_ROW) &&
              0 KOVREL_UPDATE_ENTRIES(KOVREL_COUNT_ROW) == 0 KOVREL_UPDATE_ENTRY_ADAPTERS(KOVREL_COUNT_ROW));
#undef KOVREL_COUNT_ROW

// The job data and the records inside it.
using FloatJob = MotionUpdateJob<float, NoOptions, Adapters::FloatMotionAdapter>;
// One instance stands for all update jobs, since the public header has a single job record for
// them while the internal job is a template.
static_assert(kSameShape<FloatJob, KovrelMotionUpdateJob> &&
              KOVREL_SAME_OFFSET(FloatJob, DeltaTime0, KovrelMotionUpdateJob, DeltaTime0) &&
              KOVREL_SAME_OFFSET(FloatJob, DeltaTime2, KovrelMotionUpdateJob, DeltaTime2) &&
              KOVREL_SAME_OFFSET(FloatJob, CompletedIndexList, KovrelMotionUpdateJob, CompletedIndexList) &&
              KOVREL_SAME_OFFSET(FloatJob, Output, KovrelMotionUpdateJob, Output));
// The float array stands for the other element types as well; the element size of each instance is
// compared in KOVREL_CHECK_INSTANCE above.
static_assert(kSameShape<NativeArray<float>, KovrelOutputArray> &&
              KOVREL_SAME_OFFSET(NativeArray<float>, length, KovrelOutputArray, length) &&
              KOVREL_SAME_OFFSET(NativeArray<float>, minIndex, KovrelOutputArray, minIndex) &&
              KOVREL_SAME_OFFSET(NativeArray<float>, maxIndex, KovrelOutputArray, maxIndex) &&
              KOVREL_SAME_OFFSET(NativeArray<float>, safety, KovrelOutputArray, safety));
// For NativeListHeader only the offsets of length and capacity are compared, not its shape.
// UnsafeListHeader is held to the same public record above, so the two internal headers agree on
// where these fields are.
static_assert(kSameShape<NativeListParallelWriter, KovrelCompletedIndexList> &&
              KOVREL_SAME_OFFSET(NativeListParallelWriter, safety, KovrelCompletedIndexList, safety) &&
              KOVREL_SAME_OFFSET(NativeListHeader, length, KovrelUnsafeList, length) &&
              KOVREL_SAME_OFFSET(NativeListHeader, capacity, KovrelUnsafeList, capacity));

#undef KOVREL_SAME_OFFSET

}  // namespace Kovrel::PublicInterfaceChecks

namespace Kovrel {

// The internal view of a public record handed over at the boundary (const
// stays const); only for pairs whose shapes are checked to be the same.
template <class Internal, class Public>
inline auto* FromPublic(Public* record) {
    // This proves equal size and alignment only. Two unrelated records of the same shape would
    // pass, so the caller must name the internal type that belongs to the public one.
    static_assert(PublicInterfaceChecks::kSameShape<Internal, std::remove_const_t<Public>>);
    using Target = std::conditional_t<std::is_const_v<Public>, const Internal, Internal>;
    // No copy is made: a KovrelRandom* becomes a Random* to the same bytes, so an advanced state
    // is visible to the host. Null stays null, and entries that dereference the result at once
    // need a valid pointer.
    return reinterpret_cast<Target*>(record);
}

}  // namespace Kovrel
