/* Kovrel public interface: the records a host and the libraries share byte for
 * byte, and the constants that go with them.
 *
 *   engine values     KovrelVector2/3/4, KovrelQuaternion, KovrelColor, KovrelRect
 *   curve keys        KovrelKeyframe, KOVREL_WRAP_MODE_*
 *   text              KovrelFixedString{32,64,128,512,4096}Bytes,
 *                     KovrelRichTextSymbol{32,...,4096}Bytes
 *   random            KovrelRandom (the generator state), KovrelHash128
 *   containers        KovrelAtomicSafetyHandle, KovrelUnsafeList
 *   allocators        KovrelAllocatorBlock, KovrelAllocatorTableEntry, KOVREL_ALLOCATOR_*
 *
 * The motion records, their options and the job data of an update entry are in
 * kovrel/motions.h. Offsets in the field comments are bytes from the start of
 * the record; every one of them is checked below.
 */
#ifndef KOVREL_RECORDS_H
#define KOVREL_RECORDS_H

#include "kovrel/config.h"

/* --- engine value types: 32-bit float components in stored order -------- */

typedef struct KovrelVector2 { float x, y; } KovrelVector2;                  /* 8 bytes */
typedef struct KovrelVector3 { float x, y, z; } KovrelVector3;               /* 12 bytes */
typedef struct KovrelVector4 { float x, y, z, w; } KovrelVector4;            /* 16 bytes */
typedef struct KovrelQuaternion { float x, y, z, w; } KovrelQuaternion;      /* 16 bytes */
typedef struct KovrelColor { float r, g, b, a; } KovrelColor;                /* 16 bytes */
typedef struct KovrelRect { float x, y, width, height; } KovrelRect;         /* 16 bytes */

KOVREL_STATIC_ASSERT(sizeof(KovrelVector2) == 8 && KOVREL_ALIGNOF(KovrelVector2) == 4, "KovrelVector2");
KOVREL_STATIC_ASSERT(sizeof(KovrelVector3) == 12 && KOVREL_ALIGNOF(KovrelVector3) == 4, "KovrelVector3");
KOVREL_STATIC_ASSERT(sizeof(KovrelVector4) == 16 && sizeof(KovrelQuaternion) == 16, "KovrelVector4/Quaternion");
KOVREL_STATIC_ASSERT(sizeof(KovrelColor) == 16 && sizeof(KovrelRect) == 16, "KovrelColor/Rect");
KOVREL_STATIC_ASSERT(offsetof(KovrelQuaternion, w) == 12 && offsetof(KovrelColor, a) == 12 &&
                         offsetof(KovrelRect, width) == 8 && offsetof(KovrelRect, height) == 12,
                     "component order");

/* --- animation curve keys --------------------------------------------------
 * One key of a curve; arrays of keys are contiguous (stride 32) and sorted by
 * ascending time by the host (the libraries neither sort nor check). */
typedef struct KovrelKeyframe {
    float time;           /* 0: the key's time (x) */
    float value;          /* 4: the key's value (y) */
    float inTangent;      /* 8: slope (value per time) arriving at the key */
    float outTangent;     /* 12: slope leaving the key */
    int32_t hostField;    /* 16: the host's own field; never read */
    int32_t weightedMode; /* 20: 0 no weights, 1 the in weight, 2 and above both */
    float inWeight;       /* 24: arriving handle length, fraction of the segment's time span */
    float outWeight;      /* 28: leaving handle length, fraction of the segment's time span */
} KovrelKeyframe;
KOVREL_STATIC_ASSERT(sizeof(KovrelKeyframe) == 32 && KOVREL_ALIGNOF(KovrelKeyframe) == 4, "KovrelKeyframe size");
KOVREL_STATIC_ASSERT(offsetof(KovrelKeyframe, value) == 4 && offsetof(KovrelKeyframe, inTangent) == 8 &&
                         offsetof(KovrelKeyframe, outTangent) == 12 && offsetof(KovrelKeyframe, hostField) == 16 &&
                         offsetof(KovrelKeyframe, weightedMode) == 20 && offsetof(KovrelKeyframe, inWeight) == 24 &&
                         offsetof(KovrelKeyframe, outWeight) == 28,
                     "KovrelKeyframe offsets");

/* Wrap modes of a curve (signed 32-bit); every other value behaves as 0. */
#define KOVREL_WRAP_MODE_DEFAULT 0
#define KOVREL_WRAP_MODE_ONCE 1
#define KOVREL_WRAP_MODE_LOOP 2
#define KOVREL_WRAP_MODE_PING_PONG 4
#define KOVREL_WRAP_MODE_CLAMP_FOREVER 8

/* --- fixed-capacity UTF-8 strings ------------------------------------------
 * N bytes: a 16-bit byte length L, L bytes of UTF-8, one zero byte; the bytes
 * after it are not part of the text. L is at most N - 3. An empty string is
 * all N bytes zero. */
#define KOVREL_DEFINE_FIXED_STRING(N)                                                  \
    typedef struct KovrelFixedString##N##Bytes {                                      \
        uint16_t length;      /* 0: byte length L, at most N - 3 */                   \
        uint8_t bytes[N - 2]; /* 2: L bytes of text, then a zero byte */              \
    } KovrelFixedString##N##Bytes;                                                    \
    KOVREL_STATIC_ASSERT(sizeof(KovrelFixedString##N##Bytes) == N &&                   \
                             KOVREL_ALIGNOF(KovrelFixedString##N##Bytes) == 2 &&             \
                             offsetof(KovrelFixedString##N##Bytes, bytes) == 2,         \
                         "KovrelFixedString" #N "Bytes");                              \
    typedef struct KovrelRichTextSymbol##N##Bytes {                                   \
        uint8_t type;                     /* 0: KOVREL_RICH_TEXT_SYMBOL_* */          \
        uint8_t padding;                  /* 1: always 0 */                           \
        KovrelFixedString##N##Bytes text; /* 2: the symbol's characters */            \
    } KovrelRichTextSymbol##N##Bytes;                                                 \
    KOVREL_STATIC_ASSERT(sizeof(KovrelRichTextSymbol##N##Bytes) == N + 2 &&            \
                             KOVREL_ALIGNOF(KovrelRichTextSymbol##N##Bytes) == 2 &&          \
                             offsetof(KovrelRichTextSymbol##N##Bytes, text) == 2,       \
                         "KovrelRichTextSymbol" #N "Bytes");

KOVREL_DEFINE_FIXED_STRING(32)
KOVREL_DEFINE_FIXED_STRING(64)
KOVREL_DEFINE_FIXED_STRING(128)
KOVREL_DEFINE_FIXED_STRING(512)
KOVREL_DEFINE_FIXED_STRING(4096)
#undef KOVREL_DEFINE_FIXED_STRING

/* Largest byte length of each capacity (N - 3). */
#define KOVREL_FIXED_STRING_32_CAPACITY 29
#define KOVREL_FIXED_STRING_64_CAPACITY 61
#define KOVREL_FIXED_STRING_128_CAPACITY 125
#define KOVREL_FIXED_STRING_512_CAPACITY 509
#define KOVREL_FIXED_STRING_4096_CAPACITY 4093

/* Symbol types of the rich-text parser. */
#define KOVREL_RICH_TEXT_SYMBOL_TEXT 0      /* a run of visible characters */
#define KOVREL_RICH_TEXT_SYMBOL_TAG_START 1 /* "<" ... ">" */
#define KOVREL_RICH_TEXT_SYMBOL_TAG_END 2   /* a tag with "/" right after a "<" */

/* Scramble modes of string interpolation (one byte). */
#define KOVREL_SCRAMBLE_NONE 0
#define KOVREL_SCRAMBLE_UPPERCASE 1
#define KOVREL_SCRAMBLE_LOWERCASE 2
#define KOVREL_SCRAMBLE_NUMERALS 3
#define KOVREL_SCRAMBLE_ALL 4
#define KOVREL_SCRAMBLE_CUSTOM 5

/* --- random generator and hash ------------------------------------------
 * The 32-bit xorshift generator state (0 is invalid). The text entries take
 * one by pointer and leave the advanced state in it. */
typedef struct KovrelRandom {
    uint32_t state; /* 0: never 0 for a valid generator */
} KovrelRandom;
KOVREL_STATIC_ASSERT(sizeof(KovrelRandom) == 4, "KovrelRandom");

/* The host's 128-bit hash, updated in place by the host's ComputeFromPtr. */
typedef struct KovrelHash128 {
    uint64_t u64_0; /* 0: first word (bytes 0..7) */
    uint64_t u64_1; /* 8: second word (bytes 8..15) */
} KovrelHash128;
KOVREL_STATIC_ASSERT(sizeof(KovrelHash128) == 16 && offsetof(KovrelHash128, u64_1) == 8, "KovrelHash128");

/* Seed used in place of a (seed, time) hash that folds to 0. */
#define KOVREL_ZERO_FOLD_SEED 0x9E3779B9u

/* --- container safety handles ------------------------------------------
 * *versionNode is the container's current version, a multiple of 8; version
 * is the version the handle was made for, plus the denial flags below. All 16
 * bytes zero is the default (no container). */
typedef struct KovrelAtomicSafetyHandle {
    uint32_t* versionNode;  /* 0: host-owned version word; NULL for no container */
    uint32_t version;       /* 8: version at creation | KOVREL_SAFETY_*_DENIED */
    int32_t staticSafetyId; /* 12: owner type id from NewStaticSafetyId, or 0 */
} KovrelAtomicSafetyHandle;
KOVREL_STATIC_ASSERT(sizeof(KovrelAtomicSafetyHandle) == 16 && KOVREL_ALIGNOF(KovrelAtomicSafetyHandle) == 8 &&
                         offsetof(KovrelAtomicSafetyHandle, version) == 8 &&
                         offsetof(KovrelAtomicSafetyHandle, staticSafetyId) == 12,
                     "KovrelAtomicSafetyHandle");

#define KOVREL_SAFETY_READ_DENIED 1u
#define KOVREL_SAFETY_WRITE_DENIED 2u
#define KOVREL_SAFETY_DISPOSE_DENIED 4u
#define KOVREL_SAFETY_VERSION_STEP 8u /* versions are multiples of this */

/* --- growable list ------------------------------------------------------
 * The host's UnsafeList record: the symbol lists of the parser entries, the
 * key list behind a curve and the completed-index list of an update job all
 * have this shape (the last two are read only up to capacity). */
typedef struct KovrelUnsafeList {
    void* ptr;                 /* 0: element 0 */
    int32_t length;            /* 8: elements in use */
    int32_t capacity;          /* 12: elements there is room for */
    uint16_t allocatorIndex;   /* 16: allocator the memory came from (low 16 bits of the allocator value) */
    uint16_t allocatorVersion; /* 18: version of that allocator handle; the libraries write 0 */
    int32_t padding;           /* 20: written 0 */
} KovrelUnsafeList;
KOVREL_STATIC_ASSERT(sizeof(KovrelUnsafeList) == 24 && offsetof(KovrelUnsafeList, length) == 8 &&
                         offsetof(KovrelUnsafeList, capacity) == 12 &&
                         offsetof(KovrelUnsafeList, allocatorIndex) == 16 &&
                         offsetof(KovrelUnsafeList, allocatorVersion) == 18 &&
                         offsetof(KovrelUnsafeList, padding) == 20,
                     "KovrelUnsafeList");

/* --- allocators ---------------------------------------------------------
 * An allocator value is 32-bit; only its low 16 bits (the index) are used,
 * the handle made from it has version 0.
 *   0, 1      refused ("must not be None or Invalid")
 *   2 .. 63   the host's built-in allocators: MallocTracked / FreeTracked
 *   64 .. 255 custom allocators: entry `index` of the shared allocator table
 *   256 ..    "allocator handle is not valid." */
#define KOVREL_ALLOCATOR_NONE 0
#define KOVREL_ALLOCATOR_INVALID 1
#define KOVREL_ALLOCATOR_TEMP 2
#define KOVREL_ALLOCATOR_PERSISTENT 4
#define KOVREL_ALLOCATOR_FIRST_CUSTOM 64
#define KOVREL_ALLOCATOR_TABLE_ENTRIES 256
#define KOVREL_ALLOCATOR_INDEX_MASK 0xFFFFu

/* One request to a custom allocator: allocate when pointer is NULL and
 * bytes > 0 (set pointer); free when pointer is set and bytes is 0. */
typedef struct KovrelAllocatorBlock {
    void* pointer;             /* 0: the block: out on allocation, in on free */
    int64_t bytes;             /* 8: bytes wanted; 0 to free */
    int32_t alignment;         /* 16: power of two on allocation; 0 on free */
    uint16_t allocatorIndex;   /* 20: the allocator's table index */
    uint16_t allocatorVersion; /* 22: version of the handle the block belongs to (0 from the libraries) */
} KovrelAllocatorBlock;
KOVREL_STATIC_ASSERT(sizeof(KovrelAllocatorBlock) == 24 && offsetof(KovrelAllocatorBlock, bytes) == 8 &&
                         offsetof(KovrelAllocatorBlock, alignment) == 16 &&
                         offsetof(KovrelAllocatorBlock, allocatorIndex) == 20 &&
                         offsetof(KovrelAllocatorBlock, allocatorVersion) == 22,
                     "KovrelAllocatorBlock");

/* A custom allocator's function: 0 on success, anything else fails. */
typedef int32_t (*KovrelAllocatorFunction)(void* state, KovrelAllocatorBlock* block);

/* One entry of the shared allocator table, indexed by allocator index. */
typedef struct KovrelAllocatorTableEntry {
    KovrelAllocatorFunction function; /* 0: NULL in an installed entry aborts with a null reference */
    void* state;                      /* 8: handed back to function */
    uint16_t version;                 /* 16: the allocator's current version */
    uint8_t installed;                /* 18: 1 while installed, 0 otherwise */
    uint8_t reserved[13];             /* 19: zero */
} KovrelAllocatorTableEntry;
KOVREL_STATIC_ASSERT(sizeof(KovrelAllocatorTableEntry) == 32 && offsetof(KovrelAllocatorTableEntry, state) == 8 &&
                         offsetof(KovrelAllocatorTableEntry, version) == 16 &&
                         offsetof(KovrelAllocatorTableEntry, installed) == 18 &&
                         offsetof(KovrelAllocatorTableEntry, reserved) == 19,
                     "KovrelAllocatorTableEntry");

#endif /* KOVREL_RECORDS_H */
