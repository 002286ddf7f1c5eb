/* Kovrel public interface: the exported entries of the four libraries.
 *
 *   libkovrelcore.so, libkovrelcore_dbg.so   the 21 update entries and the curve
 *                                            entry, plus the initialization entry
 *   libkovreltext.so                         7 easing, 3 vibration and 15 text
 *                                            entries, plus the initialization entry
 *   libkovrelease.so                         the easing dispatcher and 24 easing
 *                                            entries, plus the initialization entry
 *
 * Every library exports exactly these names (C linkage) and nothing else; a
 * name found in several libraries has the same signature and results in each.
 * A host loads the libraries with dlopen and looks the entries up with dlsym:
 * every entry has a pointer typedef (Kovrel...Fn) to cast the address to. The
 * declarations are for the libraries' own sources, which define the entries
 * against them, and for hosts that link a library directly.
 *
 * X-macro lists of the entry names (KOVREL_CORE_EASE_ENTRIES, ...) let a host
 * look every entry up in a loop.
 */
#ifndef KOVREL_ENTRIES_H
#define KOVREL_ENTRIES_H

#include "kovrel/config.h"
#include "kovrel/host.h"
#include "kovrel/motions.h"
#include "kovrel/records.h"

/* Forms the C call surface between a host and the libraries: prototypes that the libraries define
   and hosts may link, paired with pointer typedefs for addresses found with dlsym. Control starts
   at the initialization entry, which binds the host's functions for that library; the update,
   curve, easing, vibration and text entries come after it. Data crosses as plain scalars or as
   addresses of records the caller owns, and results come back as a return value or through output
   pointers. The macro lists at the end repeat the entry names, so a new entry has to be added to
   its prototype group and to its list. */
KOVREL_BEGIN_DECLS

/* --- every library -------------------------------------------------------- */

/* The initialization entry: call once per library, before any other entry of
 * it, with the host's resolver. */
typedef void (*KovrelInitializeFn)(KovrelResolveFn resolve);
/* Goes module by module and asks resolve for the names in that module's mask, so a name used by
   two modules is asked for twice and the later answer stays in the shared slot. Answers are stored
   untested: a null shows up only when that function is first needed. If a module has shared
   statics, the host's shared-memory and thread-count functions are called before this returns, so
   they must already work. The NativeText safety id is requested only while its shared block is
   still zero; a library initialized later reuses the first one's id. */
KOVREL_EXPORT void Kovrel_Initialize(KovrelResolveFn resolve);

/* --- libkovrelcore.so and libkovrelcore_dbg.so ------------------------------ */

/* An update entry, run as a parallel-for: each worker calls it with its own
 * copy of the KovrelMotionUpdateJob (jobData), the run's shared ranges and
 * bufferRangePatchData, and its worker index. additionalPtr is not used. */
typedef void (*KovrelMotionUpdateJobFn)(void* jobData, void* additionalPtr, void* bufferRangePatchData, void* ranges,
                                        int32_t jobIndex);

/* All 21 update entries have this one signature. Pieces of work are handed out through the host's
   GetWorkStealingRange, so the workers of a run must pass the same ranges address, each with its
   own jobIndex. The copy of jobData must not be shared, because the bounds patched for one
   worker's piece would overwrite those of another. */
KOVREL_EXPORT void Kovrel_MotionUpdateJob_FloatMotionAdapter(void* jobData, void* additionalPtr,
                                                             void* bufferRangePatchData, void* ranges,
                                                             int32_t jobIndex);
/* Only the adapter in the name tells this entry from its neighbours. jobData is untyped, so the
   compiler accepts a job built for another adapter, and its values would then be read with the
   wrong type and stride. */
KOVREL_EXPORT void Kovrel_MotionUpdateJob_DoubleMotionAdapter(void* jobData, void* additionalPtr,
                                                              void* bufferRangePatchData, void* ranges,
                                                              int32_t jobIndex);
/* A definition whose parameters differ from this prototype does not compile, as two functions with
   C linkage cannot share a name. A host that casts a dlsym address has no such help, so a changed
   signature must also be changed in KovrelMotionUpdateJobFn. */
KOVREL_EXPORT void Kovrel_MotionUpdateJob_IntMotionAdapter(void* jobData, void* additionalPtr,
                                                           void* bufferRangePatchData, void* ranges, int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_LongMotionAdapter(void* jobData, void* additionalPtr,
                                                            void* bufferRangePatchData, void* ranges, int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_Vector2MotionAdapter(void* jobData, void* additionalPtr,
                                                               void* bufferRangePatchData, void* ranges,
                                                               int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_Vector3MotionAdapter(void* jobData, void* additionalPtr,
                                                               void* bufferRangePatchData, void* ranges,
                                                               int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_Vector4MotionAdapter(void* jobData, void* additionalPtr,
                                                               void* bufferRangePatchData, void* ranges,
                                                               int32_t jobIndex);
/* Besides the common update mask, ModuleUses has a separate one for the host's unclamped
   quaternion interpolation. A resolver that serves only the names needed by the scalar and vector
   adapters may therefore not be enough for this entry. */
KOVREL_EXPORT void Kovrel_MotionUpdateJob_QuaternionMotionAdapter(void* jobData, void* additionalPtr,
                                                                  void* bufferRangePatchData, void* ranges,
                                                                  int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_ColorMotionAdapter(void* jobData, void* additionalPtr,
                                                             void* bufferRangePatchData, void* ranges,
                                                             int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_RectMotionAdapter(void* jobData, void* additionalPtr,
                                                            void* bufferRangePatchData, void* ranges, int32_t jobIndex);
/* The vibration helpers of libkovreltext.so give the strength part of such motions on its own, for
   one t at a time; this entry works on a whole run of motions. */
KOVREL_EXPORT void Kovrel_MotionUpdateJob_FloatPunchMotionAdapter(void* jobData, void* additionalPtr,
                                                                  void* bufferRangePatchData, void* ranges,
                                                                  int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_Vector2PunchMotionAdapter(void* jobData, void* additionalPtr,
                                                                    void* bufferRangePatchData, void* ranges,
                                                                    int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_Vector3PunchMotionAdapter(void* jobData, void* additionalPtr,
                                                                    void* bufferRangePatchData, void* ranges,
                                                                    int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_FloatShakeMotionAdapter(void* jobData, void* additionalPtr,
                                                                  void* bufferRangePatchData, void* ranges,
                                                                  int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_Vector2ShakeMotionAdapter(void* jobData, void* additionalPtr,
                                                                    void* bufferRangePatchData, void* ranges,
                                                                    int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_Vector3ShakeMotionAdapter(void* jobData, void* additionalPtr,
                                                                    void* bufferRangePatchData, void* ranges,
                                                                    int32_t jobIndex);
/* The number in the name is the size of the whole record, not the room for text. Two bytes hold
   the length and one the terminating zero, so 32 leaves 29 bytes of UTF-8. */
KOVREL_EXPORT void Kovrel_MotionUpdateJob_FixedString32BytesMotionAdapter(void* jobData, void* additionalPtr,
                                                                          void* bufferRangePatchData, void* ranges,
                                                                          int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_FixedString64BytesMotionAdapter(void* jobData, void* additionalPtr,
                                                                          void* bufferRangePatchData, void* ranges,
                                                                          int32_t jobIndex);
/* The same sum gives 128 - 3 = 125 bytes of text. Characters take 1 to 4 bytes, so 125 ASCII
   letters fit, but only 41 characters of three bytes (123 bytes). */
KOVREL_EXPORT void Kovrel_MotionUpdateJob_FixedString128BytesMotionAdapter(void* jobData, void* additionalPtr,
                                                                           void* bufferRangePatchData, void* ranges,
                                                                           int32_t jobIndex);
KOVREL_EXPORT void Kovrel_MotionUpdateJob_FixedString512BytesMotionAdapter(void* jobData, void* additionalPtr,
                                                                           void* bufferRangePatchData, void* ranges,
                                                                           int32_t jobIndex);
/* The largest size, with 4096 - 3 = 4093 bytes of text. The length still fits the 16-bit length
   field. */
KOVREL_EXPORT void Kovrel_MotionUpdateJob_FixedString4096BytesMotionAdapter(void* jobData, void* additionalPtr,
                                                                            void* bufferRangePatchData, void* ranges,
                                                                            int32_t jobIndex);

/* The curve of length keys (at least 2 for a curve that is not constant) at
 * time, with the wrap modes KOVREL_WRAP_MODE_*. */
typedef float (*KovrelNativeAnimationCurveEvaluateFn)(const KovrelKeyframe* keys, int32_t length, int32_t preWrapMode,
                                                      int32_t postWrapMode, float time);
/* keys is a bare pointer with a count and carries no safety handle, so the caller must keep length
   records readable for the whole call. The two wrap modes cover opposite ends: with the first key
   at time 0 and the last at 1, time -0.5 is a matter for preWrapMode and 1.5 for postWrapMode. */
KOVREL_EXPORT float Kovrel_NativeAnimationCurveHelper_Evaluate(const KovrelKeyframe* keys, int32_t length,
                                                               int32_t preWrapMode, int32_t postWrapMode, float time);

/* --- libkovrelease.so ---------------------------------------------------- */

/* The easing dispatcher: ease is KOVREL_EASE_*; t unchanged outside 1..30. */
typedef float (*KovrelEaseEvaluateFn)(float t, int32_t ease);
/* An unknown ease is not an error: t = 0.25 with ease 31 returns 0.25. The 30 codes outnumber the
   24 functions this library exports by name, so some curves can be reached here only through the
   dispatcher. */
KOVREL_EXPORT float Kovrel_EaseUtility_Evaluate(float t, int32_t ease);

/* One easing function, 32-bit float in and out. */
typedef float (*KovrelEaseFn)(float x);

/* The functions from here to OutBack stand in the same order as KOVREL_CORE_EASE_ENTRIES. Their
   shared type lets a host keep them in one array of KovrelEaseFn, but the list carries names and
   not KOVREL_EASE_* values, so a position in that array must not be used as an ease code. */
KOVREL_EXPORT float Kovrel_EaseUtility_Linear(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InSine(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_OutSine(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutSine(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InQuad(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_OutQuad(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutQuad(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InCubic(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_OutCubic(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutCubic(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InQuart(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_OutQuart(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutQuart(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InQuint(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_OutQuint(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutQuint(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InExpo(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_OutExpo(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutExpo(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InCirc(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_OutCirc(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutCirc(float x);
/* Easings of the back family overshoot by design, so results can leave the range 0 to 1 even when
   x is inside it. Callers should not use the result as an index or a clamped weight without
   limiting it first. */
KOVREL_EXPORT float Kovrel_EaseUtility_InBack(float x);
/* The third member of this family, InOutBack, is exported by libkovreltext.so. A host that wants
   all three by name has to load and initialize both libraries. */
KOVREL_EXPORT float Kovrel_EaseUtility_OutBack(float x);

/* --- libkovreltext.so ---------------------------------------------------- */

KOVREL_EXPORT float Kovrel_EaseUtility_InElastic(float x);
/* Looking this name up in libkovrelease.so finds nothing, as each library exports only its own
   list. Elastic curves swing past their end values, so the result can go below 0 or above 1. */
KOVREL_EXPORT float Kovrel_EaseUtility_OutElastic(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutElastic(float x);
/* Kept in this group because of the library that exports it, not by family. Moving it beside
   InBack would also mean moving it between the two macro lists, and hosts that loop over those
   lists would then look in the wrong library. */
KOVREL_EXPORT float Kovrel_EaseUtility_InOutBack(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InBounce(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_OutBounce(float x);
KOVREL_EXPORT float Kovrel_EaseUtility_InOutBounce(float x);

/* Vibration strength of punch and shake motions; every argument by address. */
typedef void (*KovrelVibrationFloatFn)(const float* strength, const int32_t* frequency, const float* dampingRatio,
                                       const float* t, float* result);
/* Strength has one component per axis, while frequency, damping ratio and t are single values
   shared by both axes. */
typedef void (*KovrelVibrationVector2Fn)(const KovrelVector2* strength, const int32_t* frequency,
                                         const float* dampingRatio, const float* t, KovrelVector2* result);
typedef void (*KovrelVibrationVector3Fn)(const KovrelVector3* strength, const int32_t* frequency,
                                         const float* dampingRatio, const float* t, KovrelVector3* result);
/* Even the scalars go by address, so the caller needs variables that live through the call. Mind
   the types when calling through a cast pointer: frequency is the one integer among floats, and a
   damping ratio of 0.5 put in its place would be read as 1056964608. */
KOVREL_EXPORT void Kovrel_VibrationHelper_EvaluateStrength_Float(const float* strength, const int32_t* frequency,
                                                                 const float* dampingRatio, const float* t,
                                                                 float* result);
KOVREL_EXPORT void Kovrel_VibrationHelper_EvaluateStrength_Vector2(const KovrelVector2* strength,
                                                                   const int32_t* frequency, const float* dampingRatio,
                                                                   const float* t, KovrelVector2* result);
/* result is the only parameter not const. It has the type of strength, so swapping the first and
   last arguments compiles if the strength variable is not const, and would overwrite the caller's
   strength. */
KOVREL_EXPORT void Kovrel_VibrationHelper_EvaluateStrength_Vector3(const KovrelVector3* strength,
                                                                   const int32_t* frequency, const float* dampingRatio,
                                                                   const float* t, KovrelVector3* result);

/* Per capacity N (32, 64, 128, 512, 4096):
 *   Interpolate_N      the string at progress t (end text revealed over start);
 *                      scrambleMode KOVREL_SCRAMBLE_*, bit 0 of richTextEnabled
 *                      keeps tags whole, *randomState is advanced by the draws
 *   GetUtf8CharCount_N the characters (UTF-8 decoding steps) of the text
 *   GetSymbols_N       the rich-text symbols of source into a new list of
 *                      KovrelRichTextSymbolNBytes from `allocator` (the caller
 *                      frees it), the visible character count into *charCount */
typedef void (*KovrelFixedStringInterpolate32Fn)(const KovrelFixedString32Bytes* start,
                                                 const KovrelFixedString32Bytes* end, float t, uint8_t scrambleMode,
                                                 uint8_t richTextEnabled, KovrelRandom* randomState,
                                                 const KovrelFixedString64Bytes* customScrambleChars,
                                                 KovrelFixedString32Bytes* result);
/* Counts characters, not bytes: a text of one ASCII letter and one two-byte letter has length 3
   and count 2. Use the record's length field when sizing memory. */
typedef int32_t (*KovrelFixedStringGetUtf8CharCount32Fn)(const KovrelFixedString32Bytes* runes);
/* allocator is a handle whose low 16 bits are the allocator index. UnsafeList::Create aborts on
   index 0 or 1, so a zeroed handle is not a way to ask for a default allocator. */
typedef void (*KovrelRichTextParserGetSymbols32Fn)(const KovrelFixedString32Bytes* source, int32_t allocator,
                                                   KovrelUnsafeList* symbols, int32_t* charCount);
/* Only bit 0 of richTextEnabled counts, so 1 and 3 turn it on and 2 leaves it off. Random's draws
   abort on state 0, and a step never leads from a non-zero state to 0, so a state that starts
   non-zero stays valid from call to call. Pass the same KovrelRandom on to continue the sequence;
   a fresh copy of the old state repeats the same draws. */
KOVREL_EXPORT void Kovrel_FixedStringHelper_Interpolate_32(const KovrelFixedString32Bytes* start,
                                                           const KovrelFixedString32Bytes* end, float t,
                                                           uint8_t scrambleMode, uint8_t richTextEnabled,
                                                           KovrelRandom* randomState,
                                                           const KovrelFixedString64Bytes* customScrambleChars,
                                                           KovrelFixedString32Bytes* result);
/* Tags count like other text here. Two letters inside a pair of one-letter tags give 3 + 2 + 4 =
   9, while the charCount of GetSymbols counts the 2 visible ones. */
KOVREL_EXPORT int32_t Kovrel_FixedStringHelper_GetUtf8CharCount_32(const KovrelFixedString32Bytes* runes);
/* symbols receives a new list, so a record that still owns memory must be freed before it is
   passed in. Read the number of symbols from the length, not the capacity: a full list of 4 grows
   to 8, and the slots past the length hold nothing meaningful. */
KOVREL_EXPORT void Kovrel_RichTextParser_GetSymbols_32(const KovrelFixedString32Bytes* source, int32_t allocator,
                                                       KovrelUnsafeList* symbols, int32_t* charCount);

/* A separate typedef per size is needed because the string records are distinct types; casting a
   looked-up address to the typedef of another size would read and write past the smaller record. */
typedef void (*KovrelFixedStringInterpolate64Fn)(const KovrelFixedString64Bytes* start,
                                                 const KovrelFixedString64Bytes* end, float t, uint8_t scrambleMode,
                                                 uint8_t richTextEnabled, KovrelRandom* randomState,
                                                 const KovrelFixedString64Bytes* customScrambleChars,
                                                 KovrelFixedString64Bytes* result);
typedef int32_t (*KovrelFixedStringGetUtf8CharCount64Fn)(const KovrelFixedString64Bytes* runes);
typedef void (*KovrelRichTextParserGetSymbols64Fn)(const KovrelFixedString64Bytes* source, int32_t allocator,
                                                   KovrelUnsafeList* symbols, int32_t* charCount);
/* At this size start, end and customScrambleChars all have the same type, so the compiler cannot
   catch them in the wrong order, as it does for the other sizes. */
KOVREL_EXPORT void Kovrel_FixedStringHelper_Interpolate_64(const KovrelFixedString64Bytes* start,
                                                           const KovrelFixedString64Bytes* end, float t,
                                                           uint8_t scrambleMode, uint8_t richTextEnabled,
                                                           KovrelRandom* randomState,
                                                           const KovrelFixedString64Bytes* customScrambleChars,
                                                           KovrelFixedString64Bytes* result);
KOVREL_EXPORT int32_t Kovrel_FixedStringHelper_GetUtf8CharCount_64(const KovrelFixedString64Bytes* runes);
/* The list header is the same type for all sizes and does not record its element type. The caller
   must step through it, and free it, as KovrelRichTextSymbol64Bytes; another size gives the wrong
   stride and the wrong byte count. */
KOVREL_EXPORT void Kovrel_RichTextParser_GetSymbols_64(const KovrelFixedString64Bytes* source, int32_t allocator,
                                                       KovrelUnsafeList* symbols, int32_t* charCount);

typedef void (*KovrelFixedStringInterpolate128Fn)(const KovrelFixedString128Bytes* start,
                                                  const KovrelFixedString128Bytes* end, float t, uint8_t scrambleMode,
                                                  uint8_t richTextEnabled, KovrelRandom* randomState,
                                                  const KovrelFixedString64Bytes* customScrambleChars,
                                                  KovrelFixedString128Bytes* result);
typedef int32_t (*KovrelFixedStringGetUtf8CharCount128Fn)(const KovrelFixedString128Bytes* runes);
typedef void (*KovrelRichTextParserGetSymbols128Fn)(const KovrelFixedString128Bytes* source, int32_t allocator,
                                                    KovrelUnsafeList* symbols, int32_t* charCount);
/* customScrambleChars stays a 64-byte record whatever the size of the strings, so the set has at
   most 61 bytes: 61 ASCII characters, or 20 of three bytes each. */
KOVREL_EXPORT void Kovrel_FixedStringHelper_Interpolate_128(const KovrelFixedString128Bytes* start,
                                                            const KovrelFixedString128Bytes* end, float t,
                                                            uint8_t scrambleMode, uint8_t richTextEnabled,
                                                            KovrelRandom* randomState,
                                                            const KovrelFixedString64Bytes* customScrambleChars,
                                                            KovrelFixedString128Bytes* result);
KOVREL_EXPORT int32_t Kovrel_FixedStringHelper_GetUtf8CharCount_128(const KovrelFixedString128Bytes* runes);
/* The list's memory belongs to the allocator passed in, so it must go back to that same one. The
   header keeps the allocator's index and version for this, and should be copied whole if it is
   moved. */
KOVREL_EXPORT void Kovrel_RichTextParser_GetSymbols_128(const KovrelFixedString128Bytes* source, int32_t allocator,
                                                        KovrelUnsafeList* symbols, int32_t* charCount);

typedef void (*KovrelFixedStringInterpolate512Fn)(const KovrelFixedString512Bytes* start,
                                                  const KovrelFixedString512Bytes* end, float t, uint8_t scrambleMode,
                                                  uint8_t richTextEnabled, KovrelRandom* randomState,
                                                  const KovrelFixedString64Bytes* customScrambleChars,
                                                  KovrelFixedString512Bytes* result);
typedef int32_t (*KovrelFixedStringGetUtf8CharCount512Fn)(const KovrelFixedString512Bytes* runes);
typedef void (*KovrelRichTextParserGetSymbols512Fn)(const KovrelFixedString512Bytes* source, int32_t allocator,
                                                    KovrelUnsafeList* symbols, int32_t* charCount);
/* Scramble characters may take more bytes than those they stand for, so a text can outgrow its
   record: 300 ASCII letters shown as two-byte characters need 600 bytes, against 509 here.
   NativeText::CopyTo does not cut such a text but leaves its target as it was. */
KOVREL_EXPORT void Kovrel_FixedStringHelper_Interpolate_512(const KovrelFixedString512Bytes* start,
                                                            const KovrelFixedString512Bytes* end, float t,
                                                            uint8_t scrambleMode, uint8_t richTextEnabled,
                                                            KovrelRandom* randomState,
                                                            const KovrelFixedString64Bytes* customScrambleChars,
                                                            KovrelFixedString512Bytes* result);
KOVREL_EXPORT int32_t Kovrel_FixedStringHelper_GetUtf8CharCount_512(const KovrelFixedString512Bytes* runes);
KOVREL_EXPORT void Kovrel_RichTextParser_GetSymbols_512(const KovrelFixedString512Bytes* source, int32_t allocator,
                                                        KovrelUnsafeList* symbols, int32_t* charCount);

typedef void (*KovrelFixedStringInterpolate4096Fn)(const KovrelFixedString4096Bytes* start,
                                                   const KovrelFixedString4096Bytes* end, float t, uint8_t scrambleMode,
                                                   uint8_t richTextEnabled, KovrelRandom* randomState,
                                                   const KovrelFixedString64Bytes* customScrambleChars,
                                                   KovrelFixedString4096Bytes* result);
typedef int32_t (*KovrelFixedStringGetUtf8CharCount4096Fn)(const KovrelFixedString4096Bytes* runes);
typedef void (*KovrelRichTextParserGetSymbols4096Fn)(const KovrelFixedString4096Bytes* source, int32_t allocator,
                                                     KovrelUnsafeList* symbols, int32_t* charCount);
/* The three string records together take 3 x 4096 = 12288 bytes, which matters to a caller that
   keeps them on a small thread stack. */
KOVREL_EXPORT void Kovrel_FixedStringHelper_Interpolate_4096(const KovrelFixedString4096Bytes* start,
                                                             const KovrelFixedString4096Bytes* end, float t,
                                                             uint8_t scrambleMode, uint8_t richTextEnabled,
                                                             KovrelRandom* randomState,
                                                             const KovrelFixedString64Bytes* customScrambleChars,
                                                             KovrelFixedString4096Bytes* result);
KOVREL_EXPORT int32_t Kovrel_FixedStringHelper_GetUtf8CharCount_4096(const KovrelFixedString4096Bytes* runes);
/* Growth by doubling copies the symbols in use into new memory before the old block is released,
   so both blocks exist for a moment. With long tagged texts the allocator needs room for that
   peak, not just for the final list. */
KOVREL_EXPORT void Kovrel_RichTextParser_GetSymbols_4096(const KovrelFixedString4096Bytes* source, int32_t allocator,
                                                         KovrelUnsafeList* symbols, int32_t* charCount);

/* --- name lists ------------------------------------------------------------ */

/* X(Adapter): the update entries Kovrel_MotionUpdateJob_<Adapter> (kovrelcore, kovrelcore_dbg). */
#define KOVREL_UPDATE_ENTRY_ADAPTERS(X) \
    X(FloatMotionAdapter)               \
    X(DoubleMotionAdapter)              \
    X(IntMotionAdapter)                 \
    X(LongMotionAdapter)                \
    X(Vector2MotionAdapter)             \
    X(Vector3MotionAdapter)             \
    X(Vector4MotionAdapter)             \
    X(QuaternionMotionAdapter)          \
    X(ColorMotionAdapter)               \
    X(RectMotionAdapter)                \
    X(FloatPunchMotionAdapter)          \
    X(Vector2PunchMotionAdapter)        \
    X(Vector3PunchMotionAdapter)        \
    X(FloatShakeMotionAdapter)          \
    X(Vector2ShakeMotionAdapter)        \
    X(Vector3ShakeMotionAdapter)        \
    X(FixedString32BytesMotionAdapter)  \
    X(FixedString64BytesMotionAdapter)  \
    X(FixedString128BytesMotionAdapter) \
    X(FixedString512BytesMotionAdapter) \
    X(FixedString4096BytesMotionAdapter)

/* X(Name): the easing functions Kovrel_EaseUtility_<Name> of kovrelease (besides Evaluate). */
#define KOVREL_CORE_EASE_ENTRIES(X) \
    X(Linear)                       \
    X(InSine)                       \
    X(OutSine)                      \
    X(InOutSine)                    \
    X(InQuad)                       \
    X(OutQuad)                      \
    X(InOutQuad)                    \
    X(InCubic)                      \
    X(OutCubic)                     \
    X(InOutCubic)                   \
    X(InQuart)                      \
    X(OutQuart)                     \
    X(InOutQuart)                   \
    X(InQuint)                      \
    X(OutQuint)                     \
    X(InOutQuint)                   \
    X(InExpo)                       \
    X(OutExpo)                      \
    X(InOutExpo)                    \
    X(InCirc)                       \
    X(OutCirc)                      \
    X(InOutCirc)                    \
    X(InBack)                       \
    X(OutBack)

/* X(Name): the easing functions Kovrel_EaseUtility_<Name> of kovreltext. */
#define KOVREL_TEXT_EASE_ENTRIES(X) \
    X(InElastic)                    \
    X(OutElastic)                   \
    X(InOutElastic)                 \
    X(InOutBack)                    \
    X(InBounce)                     \
    X(OutBounce)                    \
    X(InOutBounce)

/* X(N): the string capacities of the text entries. */
#define KOVREL_TEXT_CAPACITIES(X) \
    X(32)                         \
    X(64)                         \
    X(128)                        \
    X(512)                        \
    X(4096)

/* Ends the C linkage block, which matters to the typedefs: KOVREL_EXPORT already gives the
   prototypes C linkage, but in C++ the pointer types get it only from here. The macro lists are
   unaffected and produce no code until a host supplies X, for example one that pastes the name
   onto Kovrel_EaseUtility_ and passes the resulting string to dlsym. */
KOVREL_END_DECLS

#endif /* KOVREL_ENTRIES_H */
