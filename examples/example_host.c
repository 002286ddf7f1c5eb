/* A small host for the Kovrel libraries, in plain C11, written from the public
 * header and docs/ alone: what an engine does to use them.
 *
 *   1. dlopen libkovrelcore.so and libkovrelease.so; call each library's
 *      Kovrel_Initialize with this host's resolver (host_resolve), which
 *      serves all 19 host functions: an abort that longjmps back to the
 *      worker that called the entry, safety checks, shared memory, tracked
 *      memory, a 128-bit hash, job ranges for a pool of threads.
 *   2. Fill 300 float motions and run Kovrel_MotionUpdateJob_FloatMotionAdapter
 *      for 20 frames on 4 worker threads (work stealing over shared ranges,
 *      each worker with its own copy of the 96-byte job data).
 *   3. Evaluate a curve (kovrelcore) and easing functions (kovrelease).
 *   4. Run a frame whose completed-index list is too short: the library
 *      aborts, the abort longjmps out of the worker and the run reports it.
 *
 * Every printed value is checked: exact values where the arithmetic is exact
 * (linear motions, quadratic and cubic easing), recorded bit patterns and a
 * recorded hash of all outputs, statuses and completed indices otherwise. The
 * program exits non-zero on the first mismatch.
 *
 * Usage: kovrel_example_host [path/to/libkovrelcore.so path/to/libkovrelease.so]
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kovrel/kovrel.h>

#ifndef KOVREL_CORE_LIBRARY_PATH
#define KOVREL_CORE_LIBRARY_PATH "libkovrelcore.so"
#endif
#ifndef KOVREL_EASE_LIBRARY_PATH
#define KOVREL_EASE_LIBRARY_PATH "libkovrelease.so"
#endif

enum { kWorkers = 4, kMotions = 300, kFrames = 20 };

static int g_failures = 0;

/* ------------------------------------------------------------------------ */
/* Abort: longjmp back to the worker's entry call.                            */

typedef struct AbortRecord {
    char typeName[128];
    char message[512];
} AbortRecord;

static _Thread_local jmp_buf* t_abortTarget = NULL; /* set while a worker runs an entry */
static _Thread_local AbortRecord t_abort;

static _Noreturn void host_burst_abort(const char* exceptionTypeName, const char* message) {
    snprintf(t_abort.typeName, sizeof t_abort.typeName, "%s", exceptionTypeName ? exceptionTypeName : "");
    snprintf(t_abort.message, sizeof t_abort.message, "%s", message ? message : "");
    if (t_abortTarget == NULL) {
        fprintf(stderr, "abort outside an entry: %s: %s\n", t_abort.typeName, t_abort.message);
        exit(2);
    }
    longjmp(*t_abortTarget, 1);
}

/* ------------------------------------------------------------------------ */
/* Safety handles: one version word per container, temp memory's own word.   */

static uint32_t g_versionWords[64];
static atomic_int g_versionWordsUsed;
static uint32_t g_tempVersion = KOVREL_SAFETY_VERSION_STEP;
static atomic_int g_staticSafetyIds;

static KovrelAtomicSafetyHandle new_handle(void) {
    int slot = atomic_fetch_add(&g_versionWordsUsed, 1);
    if (slot >= 64) host_burst_abort("System.InvalidOperationException", "out of safety handles");
    g_versionWords[slot] = KOVREL_SAFETY_VERSION_STEP;
    KovrelAtomicSafetyHandle handle = {&g_versionWords[slot], KOVREL_SAFETY_VERSION_STEP, 0};
    return handle;
}

/* The libraries' own rule, asked again: the host allows nothing more. */
static int access_allowed(const KovrelAtomicSafetyHandle* h, uint32_t ignoredFlags) {
    return h != NULL && h->versionNode != NULL && (h->version & ~ignoredFlags) == *h->versionNode;
}

static void host_check_read(const KovrelAtomicSafetyHandle* handle) {
    if (!access_allowed(handle, KOVREL_SAFETY_WRITE_DENIED | KOVREL_SAFETY_DISPOSE_DENIED))
        host_burst_abort("System.InvalidOperationException", "read access denied");
}

static void host_check_write(const KovrelAtomicSafetyHandle* handle) {
    if (!access_allowed(handle, KOVREL_SAFETY_READ_DENIED | KOVREL_SAFETY_DISPOSE_DENIED))
        host_burst_abort("System.InvalidOperationException", "write access denied");
}

/* Deallocation: the container must be current and its dispose flag clear. */
static void host_check_deallocate(const KovrelAtomicSafetyHandle* handle) {
    const uint32_t flags = KOVREL_SAFETY_READ_DENIED | KOVREL_SAFETY_WRITE_DENIED | KOVREL_SAFETY_DISPOSE_DENIED;
    if (!access_allowed(handle, flags) || (handle->version & KOVREL_SAFETY_DISPOSE_DENIED) != 0)
        host_burst_abort("System.InvalidOperationException", "deallocation denied");
}

static void host_safety_create(KovrelAtomicSafetyHandle* result) { *result = new_handle(); }

static void host_safety_release(const KovrelAtomicSafetyHandle* handle) {
    if (handle->versionNode != NULL) *handle->versionNode += KOVREL_SAFETY_VERSION_STEP;
}

static void host_get_temp_memory_handle(KovrelAtomicSafetyHandle* result) {
    KovrelAtomicSafetyHandle handle = {&g_tempVersion, g_tempVersion, 0};
    *result = handle;
}

static bool host_is_temp_memory_handle(const KovrelAtomicSafetyHandle* handle) {
    return handle->versionNode == &g_tempVersion;
}

static bool host_is_default_value(const KovrelAtomicSafetyHandle* handle) {
    return handle->versionNode == NULL && handle->version == 0 && handle->staticSafetyId == 0;
}

static int32_t host_new_static_safety_id(const uint8_t* ownerTypeNameUtf8, int32_t byteCount) {
    (void)ownerTypeNameUtf8;
    (void)byteCount;
    return atomic_fetch_add(&g_staticSafetyIds, 1) + 1;
}

static void host_set_bump_secondary_version(const KovrelAtomicSafetyHandle* handle, bool value) {
    (void)handle;
    (void)value;
}

/* ------------------------------------------------------------------------ */
/* Memory: built-in allocators through aligned_alloc, counted.               */

static atomic_long g_liveBlocks;

static void* host_malloc_tracked(int64_t size, int32_t alignment, int32_t allocator, int32_t callstacksToSkip) {
    (void)allocator;
    (void)callstacksToSkip;
    size_t align = alignment > 16 ? (size_t)alignment : 16;
    size_t bytes = (size_t)(size > 0 ? size : 1);
    bytes = (bytes + align - 1) / align * align; /* aligned_alloc wants a multiple */
    void* block = aligned_alloc(align, bytes);
    if (block != NULL) atomic_fetch_add(&g_liveBlocks, 1);
    return block; /* NULL: the library aborts with "failed to allocate" */
}

static void host_free_tracked(void* memory, int32_t allocator) {
    (void)allocator;
    if (memory == NULL) return;
    atomic_fetch_sub(&g_liveBlocks, 1);
    free(memory);
}

/* ------------------------------------------------------------------------ */
/* Shared memory: one zeroed block per 16-byte key, for the whole process.    */

typedef struct SharedBlock {
    KovrelHash128 key;
    void* block;
} SharedBlock;

static SharedBlock g_shared[16];
static int g_sharedCount;
static pthread_mutex_t g_sharedMutex = PTHREAD_MUTEX_INITIALIZER;

static void* host_get_or_create_shared_memory(const KovrelHash128* key, uint32_t size, uint32_t alignment) {
    void* result = NULL;
    pthread_mutex_lock(&g_sharedMutex);
    for (int i = 0; i < g_sharedCount && result == NULL; ++i) {
        if (g_shared[i].key.u64_0 == key->u64_0 && g_shared[i].key.u64_1 == key->u64_1) result = g_shared[i].block;
    }
    if (result == NULL && g_sharedCount < 16) {
        size_t align = alignment > 16 ? alignment : 16;
        size_t bytes = ((size_t)(size > 0 ? size : 1) + align - 1) / align * align;
        result = aligned_alloc(align, bytes);
        if (result != NULL) {
            memset(result, 0, bytes);
            g_shared[g_sharedCount].key = *key;
            g_shared[g_sharedCount].block = result;
            ++g_sharedCount;
        }
    }
    pthread_mutex_unlock(&g_sharedMutex);
    return result;
}

/* ------------------------------------------------------------------------ */
/* Hash: appends bytes (startIndex counts elements) to two 64-bit lanes.      */

static uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

static void host_hash128_compute_from_ptr(const void* data, int32_t startIndex, int32_t count, int32_t elementSize,
                                          KovrelHash128* hash) {
    const uint8_t* bytes = (const uint8_t*)data + (int64_t)startIndex * elementSize;
    const int64_t n = (int64_t)count * elementSize;
    uint64_t a = hash->u64_0;
    for (int64_t i = 0; i < n; ++i) a = (a ^ bytes[i]) * 0x100000001b3ull;
    hash->u64_0 = mix64(a ^ mix64(hash->u64_1 + (uint64_t)n));
    hash->u64_1 = mix64(hash->u64_1 ^ hash->u64_0 ^ 0x9e3779b97f4a7c15ull);
}

/* ------------------------------------------------------------------------ */
/* Quaternion: normalised unclamped interpolation (no quaternion motion runs
 * here, but the core library binds it).                                    */

static float square_root(float x) {
    float r = x > 1.0f ? x : 1.0f; /* Newton from above; enough for a sample */
    for (int i = 0; i < 40; ++i) r = 0.5f * (r + x / r);
    return r;
}

static void host_quaternion_lerp_unclamped(const KovrelQuaternion* a, const KovrelQuaternion* b, float t,
                                           KovrelQuaternion* result) {
    KovrelQuaternion r = {a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t,
                          a->w + (b->w - a->w) * t};
    float norm = square_root(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (norm > 0.0f) {
        r.x /= norm;
        r.y /= norm;
        r.z /= norm;
        r.w /= norm;
    }
    *result = r;
}

/* ------------------------------------------------------------------------ */
/* Jobs: shared ranges handed out by an atomic cursor; a range patch that
 * restricts Output to the range a worker is in.                              */

typedef struct JobRanges {
    atomic_int next;     /* first index not yet handed out */
    atomic_bool stopped; /* set when a worker aborted: hand out nothing more */
    int32_t length;      /* indices of the run */
    int32_t rangeSize;   /* indices per range */
} JobRanges;

static bool host_get_work_stealing_range(void* ranges, int32_t jobIndex, int32_t* beginIndex, int32_t* endIndex) {
    JobRanges* r = (JobRanges*)ranges;
    (void)jobIndex; /* one cursor for all workers */
    if (atomic_load(&r->stopped)) return false;
    int32_t begin = atomic_fetch_add(&r->next, r->rangeSize);
    if (begin >= r->length) return false;
    *beginIndex = begin;
    *endIndex = begin + r->rangeSize < r->length ? begin + r->rangeSize : r->length;
    return true;
}

static void host_patch_buffer_min_max_ranges(void* bufferRangePatchData, void* jobData, int32_t startIndex,
                                             int32_t rangeSize) {
    (void)bufferRangePatchData;
    int32_t minIndex = startIndex;
    int32_t maxIndex = startIndex + rangeSize - 1;
    memcpy((char*)jobData + KOVREL_JOB_OUTPUT_MIN_INDEX_OFFSET, &minIndex, sizeof minIndex);
    memcpy((char*)jobData + KOVREL_JOB_OUTPUT_MAX_INDEX_OFFSET, &maxIndex, sizeof maxIndex);
}

static int32_t host_get_thread_index_count(void) { return kWorkers; }

/* ------------------------------------------------------------------------ */
/* The resolver.                                                             */

typedef struct ServedFunction {
    const char* name;
    void* address;
} ServedFunction;

/* A function pointer kept as void*, as dlsym hands them out (POSIX allows it). */
#define SERVE(name, function) {name, (void*)(uintptr_t)(function)}

static void* host_resolve(const char* name) {
    static const ServedFunction served[] = {
        SERVE(KOVREL_HOST_BURST_ABORT, (KovrelBurstAbortFn)host_burst_abort),
        SERVE(KOVREL_HOST_GET_WORK_STEALING_RANGE, (KovrelGetWorkStealingRangeFn)host_get_work_stealing_range),
        SERVE(KOVREL_HOST_PATCH_BUFFER_MIN_MAX_RANGES, (KovrelPatchBufferMinMaxRangesFn)host_patch_buffer_min_max_ranges),
        SERVE(KOVREL_HOST_GET_THREAD_INDEX_COUNT, (KovrelGetThreadIndexCountFn)host_get_thread_index_count),
        SERVE(KOVREL_HOST_CHECK_WRITE, (KovrelSafetyCheckFn)host_check_write),
        SERVE(KOVREL_HOST_CHECK_READ, (KovrelSafetyCheckFn)host_check_read),
        SERVE(KOVREL_HOST_CHECK_DEALLOCATE, (KovrelSafetyCheckFn)host_check_deallocate),
        SERVE(KOVREL_HOST_SAFETY_CREATE, (KovrelSafetyCreateFn)host_safety_create),
        SERVE(KOVREL_HOST_SAFETY_RELEASE, (KovrelSafetyReleaseFn)host_safety_release),
        SERVE(KOVREL_HOST_GET_TEMP_MEMORY_HANDLE, (KovrelSafetyCreateFn)host_get_temp_memory_handle),
        SERVE(KOVREL_HOST_IS_TEMP_MEMORY_HANDLE, (KovrelSafetyQueryFn)host_is_temp_memory_handle),
        SERVE(KOVREL_HOST_IS_DEFAULT_VALUE, (KovrelSafetyQueryFn)host_is_default_value),
        SERVE(KOVREL_HOST_NEW_STATIC_SAFETY_ID, (KovrelNewStaticSafetyIdFn)host_new_static_safety_id),
        SERVE(KOVREL_HOST_SET_BUMP_SECONDARY_VERSION, (KovrelSetBumpSecondaryVersionFn)host_set_bump_secondary_version),
        SERVE(KOVREL_HOST_MALLOC_TRACKED, (KovrelMallocTrackedFn)host_malloc_tracked),
        SERVE(KOVREL_HOST_FREE_TRACKED, (KovrelFreeTrackedFn)host_free_tracked),
        SERVE(KOVREL_HOST_GET_OR_CREATE_SHARED_MEMORY, (KovrelGetOrCreateSharedMemoryFn)host_get_or_create_shared_memory),
        SERVE(KOVREL_HOST_HASH128_COMPUTE_FROM_PTR, (KovrelHash128ComputeFromPtrFn)host_hash128_compute_from_ptr),
        SERVE(KOVREL_HOST_QUATERNION_LERP_UNCLAMPED, (KovrelQuaternionLerpUnclampedFn)host_quaternion_lerp_unclamped),
    };
    _Static_assert(sizeof served / sizeof served[0] == KOVREL_HOST_FUNCTION_COUNT, "every host function is served");
    for (size_t i = 0; i < sizeof served / sizeof served[0]; ++i) {
        if (strcmp(served[i].name, name) == 0) return served[i].address;
    }
    fprintf(stderr, "resolver: unknown host function %s\n", name);
    return NULL; /* kept untested by the library: calling it would crash */
}

/* ------------------------------------------------------------------------ */
/* Loading.                                                                  */

static void* load_library(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        exit(2);
    }
    KovrelInitializeFn initialize = (KovrelInitializeFn)(uintptr_t)dlsym(library, "Kovrel_Initialize");
    if (initialize == NULL) {
        fprintf(stderr, "%s has no Kovrel_Initialize\n", path);
        exit(2);
    }
    initialize(host_resolve);
    return library;
}

static void* entry_address(void* library, const char* name) {
    void* address = dlsym(library, name);
    if (address == NULL) {
        fprintf(stderr, "missing entry %s\n", name);
        exit(2);
    }
    return address;
}

/* ------------------------------------------------------------------------ */
/* A parallel-for run of one update entry on kWorkers threads.               */

typedef struct Run {
    KovrelMotionUpdateJobFn entry;
    const KovrelMotionUpdateJob* job; /* the host's job data; each worker copies it */
    JobRanges ranges;
    pthread_mutex_t failureMutex;
    int failed;
    AbortRecord failure; /* the first abort of the run */
} Run;

typedef struct Worker {
    Run* run;
    int32_t jobIndex;
} Worker;

static void* worker_main(void* argument) {
    Worker* worker = (Worker*)argument;
    Run* run = worker->run;
    KovrelMotionUpdateJob copy = *run->job; /* its own copy: the entry patches Output's range in it */
    jmp_buf target;
    /* Locals changed after setjmp are not used after the longjmp. */
    if (setjmp(target) == 0) {
        t_abortTarget = &target;
        run->entry(&copy, NULL, NULL, &run->ranges, worker->jobIndex);
    } else {
        atomic_store(&run->ranges.stopped, true);
        pthread_mutex_lock(&run->failureMutex);
        if (!run->failed) {
            run->failed = 1;
            run->failure = t_abort;
        }
        pthread_mutex_unlock(&run->failureMutex);
    }
    t_abortTarget = NULL;
    return NULL;
}

/* Returns 0, or 1 after an abort (its type and message in *failure). */
static int run_parallel_for(KovrelMotionUpdateJobFn entry, const KovrelMotionUpdateJob* job, int32_t length,
                            int workers, AbortRecord* failure) {
    Run run;
    memset(&run, 0, sizeof run);
    run.entry = entry;
    run.job = job;
    atomic_init(&run.ranges.next, 0);
    atomic_init(&run.ranges.stopped, false);
    run.ranges.length = length;
    run.ranges.rangeSize = length / (4 * workers) > 0 ? length / (4 * workers) : 1;
    pthread_mutex_init(&run.failureMutex, NULL);

    pthread_t threads[kWorkers];
    Worker slots[kWorkers];
    for (int j = 0; j < workers; ++j) {
        slots[j].run = &run;
        slots[j].jobIndex = j;
        if (pthread_create(&threads[j], NULL, worker_main, &slots[j]) != 0) {
            fprintf(stderr, "cannot start worker %d\n", j);
            exit(2);
        }
    }
    for (int j = 0; j < workers; ++j) pthread_join(threads[j], NULL);
    pthread_mutex_destroy(&run.failureMutex);
    if (run.failed && failure != NULL) *failure = run.failure;
    return run.failed;
}

/* ------------------------------------------------------------------------ */
/* Checks.                                                                   */

static uint32_t float_bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

static void check_float(const char* what, float value, uint32_t expectedBits) {
    const int ok = float_bits(value) == expectedBits;
    printf("  %-40s %-14.9g bits 0x%08x %s\n", what, (double)value, float_bits(value), ok ? "ok" : "WRONG");
    if (!ok) {
        fprintf(stderr, "%s: expected bits 0x%08x\n", what, expectedBits);
        ++g_failures;
    }
}

static uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
    const uint8_t* bytes = (const uint8_t*)data;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

static int compare_int32(const void* a, const void* b) {
    const int32_t x = *(const int32_t*)a;
    const int32_t y = *(const int32_t*)b;
    return (x > y) - (x < y);
}

/* ------------------------------------------------------------------------ */
/* The motion scene.                                                          */

/* Motion i: from i to i + 10 (odd i: to -i), over 0.25 .. 1 s, easing i % 31,
 * loop types and delays varying; every fifth motion loops twice. */
static void fill_motions(KovrelFloatMotion* motions) {
    memset(motions, 0, sizeof(KovrelFloatMotion) * kMotions);
    for (int i = 0; i < kMotions; ++i) {
        KovrelMotionData* core = &motions[i].Core;
        core->Status = KOVREL_MOTION_STATUS_PENDING;
        core->Speed = 1.0f;
        core->Duration = 0.25f * (float)(1 + i % 4);
        core->Ease = i % 31;
        core->TimeKind = KOVREL_TIME_KIND_0;
        core->Delay = (i % 7 == 3) ? 0.25f : 0.0f;
        core->Loops = (i % 5 == 0) ? 2 : 1;
        core->LoopType = (uint8_t)(i % 4);
        core->DelayType = KOVREL_DELAY_TYPE_ONCE;
        motions[i].StartValue = (float)i;
        motions[i].EndValue = (i % 2 == 0) ? (float)i + 10.0f : -(float)i;
    }
}

/* Recorded: hash of every frame's outputs, statuses and sorted completed indices. */
#define EXPECTED_SCENE_HASH 0x86d1bfc09c0898c9ull

static void run_scene(void* core) {
    KovrelMotionUpdateJobFn update =
        (KovrelMotionUpdateJobFn)(uintptr_t)entry_address(core, "Kovrel_MotionUpdateJob_FloatMotionAdapter");

    static KovrelFloatMotion motions[kMotions];
    static float output[kMotions];
    static int32_t completed[kMotions];
    fill_motions(motions);

    KovrelUnsafeList completedList = {completed, 0, kMotions, KOVREL_ALLOCATOR_PERSISTENT, 0, 0};
    KovrelMotionUpdateJob job;
    memset(&job, 0, sizeof job);
    job.Motions = motions;
    job.DeltaTime0 = 0.125; /* eight frames a second */
    job.CompletedIndexList.listData = &completedList;
    job.CompletedIndexList.safety = new_handle();
    job.Output.buffer = output;
    job.Output.length = kMotions;
    job.Output.minIndex = 0;
    job.Output.maxIndex = kMotions - 1;
    job.Output.safety = new_handle();

    printf("%d float motions, %d frames of 1/8 s on %d workers\n", kMotions, kFrames, kWorkers);
    uint64_t sceneHash = 0xcbf29ce484222325ull;
    int32_t releasedTotal = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        completedList.length = 0;
        AbortRecord failure;
        if (run_parallel_for(update, &job, kMotions, kWorkers, &failure) != 0) {
            fprintf(stderr, "frame %d aborted: %s: %s\n", frame, failure.typeName, failure.message);
            ++g_failures;
            return;
        }
        qsort(completed, (size_t)completedList.length, sizeof completed[0], compare_int32);
        releasedTotal += completedList.length;
        sceneHash = fnv1a(sceneHash, output, sizeof output);
        for (int i = 0; i < kMotions; ++i) sceneHash = fnv1a(sceneHash, &motions[i].Core.Status, 1);
        sceneHash = fnv1a(sceneHash, completed, sizeof completed[0] * (size_t)completedList.length);
        printf("  frame %2d: out[0] %-9.6g out[1] %-9.6g out[2] %-9.6g released %3d\n", frame, (double)output[0],
               (double)output[1], (double)output[2], completedList.length);

        /* Motion 0: 0 -> 10 linearly over 0.25 s, twice (Repeat): half a loop a
         * frame, completed at 0.5 s and released the frame after; its output
         * keeps the final value. Exact values. */
        static const float kMotion0[] = {5.0f, 0.0f, 5.0f, 10.0f};
        const float expected = frame <= 4 ? kMotion0[frame - 1] : 10.0f;
        if (float_bits(output[0]) != float_bits(expected)) {
            fprintf(stderr, "frame %d: motion 0 gave %.9g, expected %.9g\n", frame, (double)output[0], (double)expected);
            ++g_failures;
        }
    }
    printf("  released in all: %d of %d\n", releasedTotal, kMotions);
    if (releasedTotal != kMotions) {
        fprintf(stderr, "expected every motion released after %d frames\n", kFrames);
        ++g_failures;
    }
    printf("  scene hash 0x%016llx", (unsigned long long)sceneHash);
    if (sceneHash == EXPECTED_SCENE_HASH) {
        printf(" ok\n");
    } else {
        printf(" WRONG (recorded 0x%016llx)\n", (unsigned long long)EXPECTED_SCENE_HASH);
        ++g_failures;
    }
}

/* A frame whose completed-index list has room for 2: the third release aborts
 * inside the library, the abort longjmps out of the worker. One worker, so the
 * message is the same every time (with several it depends on interleaving). */
static void run_abort(void* core) {
    KovrelMotionUpdateJobFn update =
        (KovrelMotionUpdateJobFn)(uintptr_t)entry_address(core, "Kovrel_MotionUpdateJob_FloatMotionAdapter");
    KovrelFloatMotion motions[4];
    float output[4];
    int32_t completed[2];
    memset(motions, 0, sizeof motions);
    for (int i = 0; i < 4; ++i) motions[i].Core.Status = KOVREL_MOTION_STATUS_STOPPED;

    KovrelUnsafeList completedList = {completed, 0, 2, KOVREL_ALLOCATOR_PERSISTENT, 0, 0};
    KovrelMotionUpdateJob job;
    memset(&job, 0, sizeof job);
    job.Motions = motions;
    job.CompletedIndexList.listData = &completedList;
    job.CompletedIndexList.safety = new_handle();
    job.Output.buffer = output;
    job.Output.length = 4;
    job.Output.maxIndex = 3;
    job.Output.safety = new_handle();

    AbortRecord failure;
    const int aborted = run_parallel_for(update, &job, 4, 1, &failure);
    printf("a completed list with room for 2 of 4 releases:\n  %s: %s\n", aborted ? failure.typeName : "(no abort)",
           aborted ? failure.message : "");
    if (!aborted || strcmp(failure.typeName, "System.InvalidOperationException") != 0 ||
        strcmp(failure.message, "Length 3 exceeds Capacity 2") != 0) {
        fprintf(stderr, "expected the list-full abort\n");
        ++g_failures;
    }
}

/* ------------------------------------------------------------------------ */

int main(int argc, char** argv) {
    const char* corePath = argc > 2 ? argv[1] : KOVREL_CORE_LIBRARY_PATH;
    const char* easePath = argc > 2 ? argv[2] : KOVREL_EASE_LIBRARY_PATH;
    void* core = load_library(corePath);
    void* ease = load_library(easePath);
    printf("loaded %s\n       %s\n", corePath, easePath);

    run_scene(core);

    printf("a curve (kovrelcore) and easing (kovrelease):\n");
    KovrelNativeAnimationCurveEvaluateFn curve = (KovrelNativeAnimationCurveEvaluateFn)(uintptr_t)entry_address(
        core, "Kovrel_NativeAnimationCurveHelper_Evaluate");
    const KovrelKeyframe keys[3] = {
        {0.0f, 0.0f, 0.0f, 2.0f, 0, 0, 0.0f, 0.0f},
        {0.5f, 1.0f, 0.0f, 0.0f, 0, 0, 0.0f, 0.0f},
        {1.0f, 0.0f, -2.0f, 0.0f, 0, 0, 0.0f, 0.0f},
    };
    check_float("curve(0.25)", curve(keys, 3, KOVREL_WRAP_MODE_DEFAULT, KOVREL_WRAP_MODE_DEFAULT, 0.25f), 0x3f200000u); /* 0.625 */
    check_float("curve(0.5)", curve(keys, 3, KOVREL_WRAP_MODE_DEFAULT, KOVREL_WRAP_MODE_DEFAULT, 0.5f), 0x3f800000u);
    check_float("curve(1.75), looped", curve(keys, 3, KOVREL_WRAP_MODE_LOOP, KOVREL_WRAP_MODE_LOOP, 1.75f), 0x3f200000u);

    KovrelEaseEvaluateFn evaluate = (KovrelEaseEvaluateFn)(uintptr_t)entry_address(ease, "Kovrel_EaseUtility_Evaluate");
    KovrelEaseFn outCubic = (KovrelEaseFn)(uintptr_t)entry_address(ease, "Kovrel_EaseUtility_OutCubic");
    KovrelEaseFn inSine = (KovrelEaseFn)(uintptr_t)entry_address(ease, "Kovrel_EaseUtility_InSine");
    check_float("Evaluate(0.5, InQuad)", evaluate(0.5f, KOVREL_EASE_IN_QUAD), 0x3e800000u);  /* 0.25 */
    check_float("OutCubic(0.5)", outCubic(0.5f), 0x3f600000u);                             /* 0.875 */
    check_float("InSine(0.5)", inSine(0.5f), 0x3e95f61au);                                 /* 1 - cos(pi/4) */
    check_float("Evaluate(0.3, 99): unknown ease", evaluate(0.3f, 99), float_bits(0.3f)); /* t unchanged */

    run_abort(core);

    const long live = atomic_load(&g_liveBlocks);
    if (live != 0) {
        fprintf(stderr, "%ld tracked blocks still live\n", live);
        ++g_failures;
    }
    if (g_failures != 0) {
        fprintf(stderr, "example host: %d wrong value(s)\n", g_failures);
        return 1;
    }
    printf("all values as expected\n");
    return 0;
}
