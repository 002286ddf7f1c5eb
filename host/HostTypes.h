// Records that cross the boundary between a deliverable and its host.
//
// Every record here is shared byte for byte with the host (x86-64 System V,
// little-endian). Sizes and offsets are fixed by the host interface and are
// checked at compile time below; a change to any of them breaks every host.
//
// Field comments, here and in every record of the project, open with the
// field's byte offset in its record: "// 8: what it holds".
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kovrel {

// The host's container safety handle. *versionNode holds the container's
// current version (a multiple of 8); Version holds the version the handle was
// made for plus flag bits (1 read denied, 2 write denied, 4 dispose denied).
struct AtomicSafetyHandle {
    uint32_t* versionNode;   // 0: host-owned version word, null for "no container"
    uint32_t version;        // 8: version at creation | denial flags
    int32_t staticSafetyId;  // 12: owner type id from NewStaticSafetyId
};
static_assert(sizeof(AtomicSafetyHandle) == 16 && alignof(AtomicSafetyHandle) == 8);
static_assert(offsetof(AtomicSafetyHandle, version) == 8 && offsetof(AtomicSafetyHandle, staticSafetyId) == 12);

// The host's 128-bit hash, updated only by the host's append function.
struct Hash128 {
    uint64_t u64_0;  // 0: first word
    uint64_t u64_1;  // 8: second word
};
static_assert(sizeof(Hash128) == 16 && offsetof(Hash128, u64_1) == 8);

// One request to a custom allocator: allocate when pointer is null and
// bytes > 0, free when pointer is set and bytes is 0.
struct AllocatorBlock {
    void* pointer;             // 0: the block (out on allocation, in on free)
    int64_t bytes;             // 8: size requested, 0 to free
    int32_t alignment;         // 16: power of two
    uint16_t allocatorIndex;   // 20: index in the allocator table
    uint16_t allocatorVersion; // 22: version of the handle the block came from
};
static_assert(sizeof(AllocatorBlock) == 24 && offsetof(AllocatorBlock, alignment) == 16 &&
              offsetof(AllocatorBlock, allocatorIndex) == 20 && offsetof(AllocatorBlock, allocatorVersion) == 22);

// Signature of a custom allocator's function: 0 on success.
using AllocatorFunction = int32_t (*)(void* state, AllocatorBlock* block);

// One entry of the shared allocator table (256 entries, indexed by the
// allocator index). The host installs custom allocators by writing it.
struct AllocatorTableEntry {
    AllocatorFunction function;  // 0: null means "no function" (installed but unusable)
    void* state;                 // 8: passed back to function
    uint16_t version;            // 16: the allocator's current version
    uint8_t installed;           // 18: 1 while installed
    uint8_t reserved[13];        // 19: zero
};
static_assert(sizeof(AllocatorTableEntry) == 32 && offsetof(AllocatorTableEntry, state) == 8 &&
              offsetof(AllocatorTableEntry, version) == 16 && offsetof(AllocatorTableEntry, installed) == 18);

inline constexpr int32_t kAllocatorTableEntries = 256;

// Allocator values (Unity.Collections.Allocator); the low 16 bits are the index.
inline constexpr int32_t kAllocatorNone = 0;
inline constexpr int32_t kAllocatorInvalid = 1;
inline constexpr int32_t kAllocatorTemp = 2;
inline constexpr int32_t kAllocatorPersistent = 4;
inline constexpr int32_t kFirstCustomAllocatorIndex = 64;

// Engine value types, 32-bit float components in the host's stored order.
struct Vector2 { float x, y; };
struct Vector3 { float x, y, z; };
struct Vector4 { float x, y, z, w; };
struct Quaternion { float x, y, z, w; };
struct Color { float r, g, b, a; };
struct Rect { float x, y, width, height; };
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
static_assert(sizeof(Quaternion) == 16 && sizeof(Color) == 16 && sizeof(Rect) == 16);
static_assert(alignof(Vector3) == 4 && alignof(Quaternion) == 4);

// The host's list record behind NativeList<T> / UnsafeList<T>: element
// pointer, length, capacity, then the allocator handle.
struct UnsafeListHeader {
    void* ptr;                 // 0: element 0
    int32_t length;            // 8: elements in use
    int32_t capacity;          // 12: elements there is room for
    uint16_t allocatorIndex;   // 16: index of the allocator the memory came from
    uint16_t allocatorVersion; // 18: written 0
    int32_t padding;           // 20: written 0
};
static_assert(sizeof(UnsafeListHeader) == 24 && offsetof(UnsafeListHeader, length) == 8 &&
              offsetof(UnsafeListHeader, capacity) == 12 && offsetof(UnsafeListHeader, allocatorIndex) == 16 &&
              offsetof(UnsafeListHeader, allocatorVersion) == 18 && offsetof(UnsafeListHeader, padding) == 20);

}  // namespace Kovrel

namespace Kovrel {

// UnityEngine.Keyframe: one key of an animation curve; arrays of keys are
// contiguous (stride 32) and sorted by time by the host.
struct Keyframe {
    float time;           // 0: the key's time (x)
    float value;          // 4: the key's value (y)
    float inTangent;      // 8: slope arriving at the key
    float outTangent;     // 12: slope leaving the key
    int32_t hostField;    // 16: never read
    int32_t weightedMode; // 20: which weights apply (see the segment evaluation)
    float inWeight;       // 24: arriving handle length, fraction of the segment's span
    float outWeight;      // 28: leaving handle length, fraction of the segment's span
};
static_assert(sizeof(Keyframe) == 32 && alignof(Keyframe) == 4);
static_assert(offsetof(Keyframe, value) == 4 && offsetof(Keyframe, inTangent) == 8 &&
              offsetof(Keyframe, outTangent) == 12 && offsetof(Keyframe, weightedMode) == 20 &&
              offsetof(Keyframe, inWeight) == 24 && offsetof(Keyframe, outWeight) == 28);

// UnityEngine.WrapMode as the curve reads it (signed 32-bit).
enum class WrapMode : int32_t { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

}  // namespace Kovrel
