/* Kovrel public interface: motion records, their options, and the job data
 * of an update entry.
 *
 * A motion array holds records of one type, contiguous at the record's stride:
 *
 *   offset 0                 88            88 + V          88 + 2V
 *          [ KovrelMotionData | StartValue | EndValue      | Options ][pad to 8]
 *
 * (V = size of the value type). The host writes whole records; an update run
 * changes only Status, PreviousStatus, CompletedLoops, PreviousCompletedLoops
 * and Time of the core record, in place.
 *
 * The job data (KovrelMotionUpdateJob, 96 bytes) is the same for all 21 update
 * entries; only the element types behind Motions and Output differ. Each
 * worker gets its own copy, because PatchBufferMinMaxRanges rewrites the
 * Output range fields (offsets 68 and 72) of the copy it is handed.
 */
#ifndef KOVREL_MOTIONS_H
#define KOVREL_MOTIONS_H

#include "kovrel/config.h"
#include "kovrel/records.h"

/* --- enumerations kept in the core record (one byte each, Ease four) ---- */

/* Status: the host sets NONE, PENDING and STOPPED; an update run writes
 * DELAYED, RUNNING, COMPLETED and RELEASED. */
#define KOVREL_MOTION_STATUS_NONE 0
#define KOVREL_MOTION_STATUS_PENDING 1
#define KOVREL_MOTION_STATUS_DELAYED 2
#define KOVREL_MOTION_STATUS_RUNNING 3
#define KOVREL_MOTION_STATUS_COMPLETED 4
#define KOVREL_MOTION_STATUS_STOPPED 5
#define KOVREL_MOTION_STATUS_RELEASED 6

/* TimeKind: which delta time of the job advances the motion; others: none. */
#define KOVREL_TIME_KIND_0 0
#define KOVREL_TIME_KIND_1 1
#define KOVREL_TIME_KIND_2 2

/* LoopType (values above 3 behave as REPEAT). */
#define KOVREL_LOOP_TYPE_REPEAT 0
#define KOVREL_LOOP_TYPE_INVERT 1
#define KOVREL_LOOP_TYPE_ACCUMULATE 2
#define KOVREL_LOOP_TYPE_REWIND 3

/* DelayType: ONCE delays the first loop only; any other value every loop. */
#define KOVREL_DELAY_TYPE_ONCE 0
#define KOVREL_DELAY_TYPE_EACH_LOOP 1

/* Ease (signed 32-bit). 0 is the identity, 1..30 the easing functions in this
 * order, 31 the motion's own curve; Kovrel_EaseUtility_Evaluate returns t
 * unchanged for every value outside 1..30. */
#define KOVREL_EASE_LINEAR 0
#define KOVREL_EASE_IN_SINE 1
#define KOVREL_EASE_OUT_SINE 2
#define KOVREL_EASE_IN_OUT_SINE 3
#define KOVREL_EASE_IN_QUAD 4
#define KOVREL_EASE_OUT_QUAD 5
#define KOVREL_EASE_IN_OUT_QUAD 6
#define KOVREL_EASE_IN_CUBIC 7
#define KOVREL_EASE_OUT_CUBIC 8
#define KOVREL_EASE_IN_OUT_CUBIC 9
#define KOVREL_EASE_IN_QUART 10
#define KOVREL_EASE_OUT_QUART 11
#define KOVREL_EASE_IN_OUT_QUART 12
#define KOVREL_EASE_IN_QUINT 13
#define KOVREL_EASE_OUT_QUINT 14
#define KOVREL_EASE_IN_OUT_QUINT 15
#define KOVREL_EASE_IN_EXPO 16
#define KOVREL_EASE_OUT_EXPO 17
#define KOVREL_EASE_IN_OUT_EXPO 18
#define KOVREL_EASE_IN_CIRC 19
#define KOVREL_EASE_OUT_CIRC 20
#define KOVREL_EASE_IN_OUT_CIRC 21
#define KOVREL_EASE_IN_ELASTIC 22
#define KOVREL_EASE_OUT_ELASTIC 23
#define KOVREL_EASE_IN_OUT_ELASTIC 24
#define KOVREL_EASE_IN_BACK 25
#define KOVREL_EASE_OUT_BACK 26
#define KOVREL_EASE_IN_OUT_BACK 27
#define KOVREL_EASE_IN_BOUNCE 28
#define KOVREL_EASE_OUT_BOUNCE 29
#define KOVREL_EASE_IN_OUT_BOUNCE 30
#define KOVREL_EASE_ANIMATION_CURVE 31

/* RoundingMode of int and long motions (values above 4 behave as NEAREST_EVEN). */
#define KOVREL_ROUNDING_NEAREST_EVEN 0
#define KOVREL_ROUNDING_AWAY_FROM_ZERO 1
#define KOVREL_ROUNDING_TOWARD_ZERO 2
#define KOVREL_ROUNDING_CEILING 3
#define KOVREL_ROUNDING_FLOOR 4

/* --- animation curve held in a motion -------------------------------------
 * The host's keyed list: a safety handle, eight bytes the libraries never
 * touch, then the address of a list record whose ptr is key 0 and whose
 * length is the key count (only those two fields are read). A NULL list
 * record reads as a curve without keys. */
typedef struct KovrelKeyframeList {
    KovrelAtomicSafetyHandle safety; /* 0: write-checked, then read-checked, before the keys are read */
    uint8_t unused[8];               /* 16: never read or written */
    KovrelUnsafeList* listData;      /* 24: ptr = KovrelKeyframe array, length = key count */
} KovrelKeyframeList;
KOVREL_STATIC_ASSERT(sizeof(KovrelKeyframeList) == 32 && offsetof(KovrelKeyframeList, listData) == 24,
                     "KovrelKeyframeList");

typedef struct KovrelNativeAnimationCurve {
    KovrelKeyframeList keyframes; /* 0: the keys, sorted by time */
    int32_t preWrapMode;          /* 32: KOVREL_WRAP_MODE_* for times below 0 */
    int32_t postWrapMode;         /* 36: KOVREL_WRAP_MODE_* for times after the last key */
} KovrelNativeAnimationCurve;
KOVREL_STATIC_ASSERT(sizeof(KovrelNativeAnimationCurve) == 40 && KOVREL_ALIGNOF(KovrelNativeAnimationCurve) == 8 &&
                         offsetof(KovrelNativeAnimationCurve, preWrapMode) == 32 &&
                         offsetof(KovrelNativeAnimationCurve, postWrapMode) == 36,
                     "KovrelNativeAnimationCurve");

/* --- the core record of every motion (88 bytes) ------------------------- */
typedef struct KovrelMotionData {
    uint8_t Status;                          /* 0: KOVREL_MOTION_STATUS_* */
    uint8_t PreviousStatus;                  /* 1: Status when the last update began (written by the run) */
    uint8_t KeepAfterCompletion;             /* 2: bool, non-zero = set: a completed motion keeps being evaluated */
    uint8_t SkipUpdate;                      /* 3: bool, bit 0: an active motion is frozen (no step, no output) */
    uint16_t CompletedLoops;                 /* 4: low 16 bits of the completed loop count (written by the run) */
    uint16_t PreviousCompletedLoops;         /* 6: CompletedLoops when the last update began (written by the run) */
    double Time;                             /* 8: motion clock in seconds, delay included (written by the run) */
    float Speed;                             /* 16: factor on the time step */
    uint8_t unused20[4];                     /* 20: neither read nor written */
    float Duration;                          /* 24: one loop in seconds, delay excluded; <= 0 is instant */
    int32_t Ease;                            /* 28: KOVREL_EASE_* */
    KovrelNativeAnimationCurve AnimationCurve; /* 32: evaluated when Ease is KOVREL_EASE_ANIMATION_CURVE */
    uint8_t TimeKind;                        /* 72: KOVREL_TIME_KIND_* */
    uint8_t unused73[3];                     /* 73: neither read nor written */
    float Delay;                             /* 76: seconds before the first loop or before every loop */
    int32_t Loops;                           /* 80: loop count; negative = endless */
    uint8_t DelayType;                       /* 84: KOVREL_DELAY_TYPE_* */
    uint8_t LoopType;                        /* 85: KOVREL_LOOP_TYPE_* */
    uint8_t unused86[2];                     /* 86: tail */
} KovrelMotionData;
KOVREL_STATIC_ASSERT(sizeof(KovrelMotionData) == 88 && KOVREL_ALIGNOF(KovrelMotionData) == 8, "KovrelMotionData size");
KOVREL_STATIC_ASSERT(offsetof(KovrelMotionData, PreviousStatus) == 1 &&
                         offsetof(KovrelMotionData, KeepAfterCompletion) == 2 &&
                         offsetof(KovrelMotionData, SkipUpdate) == 3 && offsetof(KovrelMotionData, CompletedLoops) == 4 &&
                         offsetof(KovrelMotionData, PreviousCompletedLoops) == 6 &&
                         offsetof(KovrelMotionData, Time) == 8 && offsetof(KovrelMotionData, Speed) == 16 &&
                         offsetof(KovrelMotionData, Duration) == 24 && offsetof(KovrelMotionData, Ease) == 28 &&
                         offsetof(KovrelMotionData, AnimationCurve) == 32 && offsetof(KovrelMotionData, TimeKind) == 72 &&
                         offsetof(KovrelMotionData, Delay) == 76 && offsetof(KovrelMotionData, Loops) == 80 &&
                         offsetof(KovrelMotionData, DelayType) == 84 && offsetof(KovrelMotionData, LoopType) == 85,
                     "KovrelMotionData offsets");

/* --- options ----------------------------------------------------------- */
typedef struct KovrelNoOptions {
    uint8_t unused; /* 0: never read */
} KovrelNoOptions;

typedef struct KovrelIntegerOptions {
    uint8_t RoundingMode; /* 0: KOVREL_ROUNDING_* */
} KovrelIntegerOptions;

typedef struct KovrelPunchOptions {
    int32_t Frequency;  /* 0: half-waves between progress 0 and 1 */
    float DampingRatio; /* 4: decay of the oscillation */
} KovrelPunchOptions;

typedef struct KovrelShakeOptions {
    int32_t Frequency;   /* 0: as KovrelPunchOptions */
    float DampingRatio;  /* 4: as KovrelPunchOptions */
    uint32_t RandomSeed; /* 8: hashed with the motion time for the random factors */
} KovrelShakeOptions;

typedef struct KovrelStringOptions {
    uint8_t ScrambleMode;                         /* 0: KOVREL_SCRAMBLE_* */
    uint8_t RichTextEnabled;                      /* 1: bool, bit 0: tags are copied whole */
    KovrelFixedString64Bytes CustomScrambleChars; /* 2: the characters of KOVREL_SCRAMBLE_CUSTOM */
    uint8_t padding[2];                           /* 66: never read */
    uint32_t RandomSeed;                          /* 68: hashed with the motion time for scramble characters */
} KovrelStringOptions;

KOVREL_STATIC_ASSERT(sizeof(KovrelNoOptions) == 1 && sizeof(KovrelIntegerOptions) == 1, "one-byte options");
KOVREL_STATIC_ASSERT(sizeof(KovrelPunchOptions) == 8 && offsetof(KovrelPunchOptions, DampingRatio) == 4,
                     "KovrelPunchOptions");
KOVREL_STATIC_ASSERT(sizeof(KovrelShakeOptions) == 12 && offsetof(KovrelShakeOptions, RandomSeed) == 8,
                     "KovrelShakeOptions");
KOVREL_STATIC_ASSERT(sizeof(KovrelStringOptions) == 72 && KOVREL_ALIGNOF(KovrelStringOptions) == 4 &&
                         offsetof(KovrelStringOptions, RichTextEnabled) == 1 &&
                         offsetof(KovrelStringOptions, CustomScrambleChars) == 2 &&
                         offsetof(KovrelStringOptions, RandomSeed) == 68,
                     "KovrelStringOptions");

/* --- the 21 motion records ---------------------------------------------- */
/* X(Adapter, RecordType, ValueType, OptionsType, stride, EndValue offset, Options offset, Output element size)
 * for the 21 update entries Kovrel_MotionUpdateJob_<Adapter>, in export order. */
#define KOVREL_UPDATE_INSTANCES(X) \
    X(FloatMotionAdapter, KovrelFloatMotion, float, KovrelNoOptions, 104, 92, 96, 4) \
    X(DoubleMotionAdapter, KovrelDoubleMotion, double, KovrelNoOptions, 112, 96, 104, 8) \
    X(IntMotionAdapter, KovrelIntMotion, int32_t, KovrelIntegerOptions, 104, 92, 96, 4) \
    X(LongMotionAdapter, KovrelLongMotion, int64_t, KovrelIntegerOptions, 112, 96, 104, 8) \
    X(Vector2MotionAdapter, KovrelVector2Motion, KovrelVector2, KovrelNoOptions, 112, 96, 104, 8) \
    X(Vector3MotionAdapter, KovrelVector3Motion, KovrelVector3, KovrelNoOptions, 120, 100, 112, 12) \
    X(Vector4MotionAdapter, KovrelVector4Motion, KovrelVector4, KovrelNoOptions, 128, 104, 120, 16) \
    X(QuaternionMotionAdapter, KovrelQuaternionMotion, KovrelQuaternion, KovrelNoOptions, 128, 104, 120, 16) \
    X(ColorMotionAdapter, KovrelColorMotion, KovrelColor, KovrelNoOptions, 128, 104, 120, 16) \
    X(RectMotionAdapter, KovrelRectMotion, KovrelRect, KovrelNoOptions, 128, 104, 120, 16) \
    X(FloatPunchMotionAdapter, KovrelFloatPunchMotion, float, KovrelPunchOptions, 104, 92, 96, 4) \
    X(Vector2PunchMotionAdapter, KovrelVector2PunchMotion, KovrelVector2, KovrelPunchOptions, 112, 96, 104, 8) \
    X(Vector3PunchMotionAdapter, KovrelVector3PunchMotion, KovrelVector3, KovrelPunchOptions, 120, 100, 112, 12) \
    X(FloatShakeMotionAdapter, KovrelFloatShakeMotion, float, KovrelShakeOptions, 112, 92, 96, 4) \
    X(Vector2ShakeMotionAdapter, KovrelVector2ShakeMotion, KovrelVector2, KovrelShakeOptions, 120, 96, 104, 8) \
    X(Vector3ShakeMotionAdapter, KovrelVector3ShakeMotion, KovrelVector3, KovrelShakeOptions, 128, 100, 112, 12) \
    X(FixedString32BytesMotionAdapter, KovrelFixedString32BytesMotion, KovrelFixedString32Bytes, KovrelStringOptions, 224, 120, 152, 32) \
    X(FixedString64BytesMotionAdapter, KovrelFixedString64BytesMotion, KovrelFixedString64Bytes, KovrelStringOptions, 288, 152, 216, 64) \
    X(FixedString128BytesMotionAdapter, KovrelFixedString128BytesMotion, KovrelFixedString128Bytes, KovrelStringOptions, 416, 216, 344, 128) \
    X(FixedString512BytesMotionAdapter, KovrelFixedString512BytesMotion, KovrelFixedString512Bytes, KovrelStringOptions, 1184, 600, 1112, 512) \
    X(FixedString4096BytesMotionAdapter, KovrelFixedString4096BytesMotion, KovrelFixedString4096Bytes, KovrelStringOptions, 8352, 4184, 8280, 4096)

#define KOVREL_DEFINE_MOTION_RECORD(Adapter, Record, TValue, TOptions, stride, endOffset, optionsOffset, element) \
    typedef struct Record {                                                                                \
        KovrelMotionData Core; /* 0: clock and configuration */                                            \
        TValue StartValue;     /* 88: value at progress 0 (rest value of punch and shake) */               \
        TValue EndValue;       /* value at progress 1 (strength of punch and shake) */                     \
        TOptions Options;      /* per-type options */                                                     \
    } Record;                                                                                              \
    KOVREL_STATIC_ASSERT(sizeof(Record) == (stride) && KOVREL_ALIGNOF(Record) == 8 &&                      \
                             offsetof(Record, StartValue) == 88 && offsetof(Record, EndValue) == (endOffset) && \
                             offsetof(Record, Options) == (optionsOffset) && sizeof(TValue) == (element),  \
                         #Record " layout");
KOVREL_UPDATE_INSTANCES(KOVREL_DEFINE_MOTION_RECORD)
#undef KOVREL_DEFINE_MOTION_RECORD

/* --- job data of an update entry ------------------------------------------ */

/* The completed-index list a run appends to: the address of the list record
 * (only ptr, length and capacity are used: 16 bytes; ptr is int32_t
 * elements) and the list's safety handle (write-checked per append). The
 * length is raised by an atomic increment, the one write workers share. */
typedef struct KovrelCompletedIndexList {
    KovrelUnsafeList* listData;      /* 0: ptr = int32_t[capacity], length, capacity */
    KovrelAtomicSafetyHandle safety; /* 8: write-checked before each append */
} KovrelCompletedIndexList;
KOVREL_STATIC_ASSERT(sizeof(KovrelCompletedIndexList) == 24 && offsetof(KovrelCompletedIndexList, safety) == 8,
                     "KovrelCompletedIndexList");

/* The output array: element i receives the value of motion i. Stores go only
 * to indices inside [minIndex, maxIndex] and below length. */
typedef struct KovrelOutputArray {
    void* buffer;                    /* 0: element 0 (the value type of the entry) */
    int32_t length;                  /* 8: element count */
    int32_t minIndex;                /* 12: lowest writable index, inclusive */
    int32_t maxIndex;                /* 16: highest writable index, inclusive */
    int32_t unused;                  /* 20: not used */
    KovrelAtomicSafetyHandle safety; /* 24: write-checked before each store */
} KovrelOutputArray;
KOVREL_STATIC_ASSERT(sizeof(KovrelOutputArray) == 40 && offsetof(KovrelOutputArray, length) == 8 &&
                         offsetof(KovrelOutputArray, minIndex) == 12 && offsetof(KovrelOutputArray, maxIndex) == 16 &&
                         offsetof(KovrelOutputArray, safety) == 24,
                     "KovrelOutputArray");

typedef struct KovrelMotionUpdateJob {
    void* Motions;                               /* 0: element 0 of the motion array (Kovrel<Type>Motion) */
    double DeltaTime0;                           /* 8: seconds, time step of KOVREL_TIME_KIND_0 */
    double DeltaTime1;                           /* 16: seconds, time step of KOVREL_TIME_KIND_1 */
    double DeltaTime2;                           /* 24: seconds, time step of KOVREL_TIME_KIND_2 */
    KovrelCompletedIndexList CompletedIndexList; /* 32: indices of released motions */
    KovrelOutputArray Output;                    /* 56: value of motion i at element i */
} KovrelMotionUpdateJob;
KOVREL_STATIC_ASSERT(sizeof(KovrelMotionUpdateJob) == 96 && offsetof(KovrelMotionUpdateJob, DeltaTime0) == 8 &&
                         offsetof(KovrelMotionUpdateJob, DeltaTime1) == 16 &&
                         offsetof(KovrelMotionUpdateJob, DeltaTime2) == 24 &&
                         offsetof(KovrelMotionUpdateJob, CompletedIndexList) == 32 &&
                         offsetof(KovrelMotionUpdateJob, Output) == 56,
                     "KovrelMotionUpdateJob");

/* Bytes of job data a host copies per worker, and where in the copy
 * PatchBufferMinMaxRanges writes the lowest and highest writable index. */
#define KOVREL_JOB_DATA_SIZE 96
#define KOVREL_JOB_OUTPUT_MIN_INDEX_OFFSET 68
#define KOVREL_JOB_OUTPUT_MAX_INDEX_OFFSET 72
KOVREL_STATIC_ASSERT(offsetof(KovrelMotionUpdateJob, Output) + offsetof(KovrelOutputArray, minIndex) ==
                             KOVREL_JOB_OUTPUT_MIN_INDEX_OFFSET &&
                         offsetof(KovrelMotionUpdateJob, Output) + offsetof(KovrelOutputArray, maxIndex) ==
                             KOVREL_JOB_OUTPUT_MAX_INDEX_OFFSET &&
                         sizeof(KovrelMotionUpdateJob) == KOVREL_JOB_DATA_SIZE,
                     "job data offsets");

#endif /* KOVREL_MOTIONS_H */
