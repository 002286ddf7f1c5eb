// Cost of one update run of kovrelcore's update entries, through the
// reference host's parallel-for, as a ratio to a memory pass over the same
// records measured in the same benchmark.
//
//   Update/<entry>/<scene>/<motions>/workers:<1|all>
//       float: Linear, OutQuad, InOutElastic, Curve4 (a 4-key animation
//       curve), Mixed (random eases and curves, loop types, delay types,
//       delays, loop counts); FloatPunch, Vector3Punch, FloatShake,
//       Vector3Shake: random eases among the first four
//
// Each row times, back to back on the same records, output and workers:
//   1. the memory pass: a parallel-for entry of this binary (a plain loop, no
//      library code) over the same slices the host hands the update entry;
//      per index it reads every 8-byte word of the record, writes the 16
//      bytes of Core state (Status to Time) back and stores the start value
//      as the output element;
//   2. the update entry.
// Both are warmed up for at least 30 ms and 12 runs (on all workers a slice
// needs about ten runs to settle in its core's caches), then timed run by run
// for at least 200 ms and 15 runs. Counters (ns per motion per run): median
// and min of each, and ratio_median = update median / memory median,
// ratio_min = update min / memory min.
//
// Every motion stays live (KeepAfterCompletion, endless loops outside the
// mixed scene) and the time step changes sign every run, so all runs do the
// same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/HostFunctions.h"
#include "testing/EntryKinds.h"
#include "testing/SplitMix64.h"
#include "testing/TestCurve.h"
#include "testing/UpdateJobHarness.h"

namespace {

using namespace Kovrel;
using testing_support::Key;
using testing_support::SplitMix64;
using testing_support::TestCurve;
using Clock = std::chrono::steady_clock;

enum class Scene { Linear, OutQuad, InOutElastic, Curve4, Mixed, Vibration };

const char* Name(Scene scene) {
    switch (scene) {
        case Scene::Linear: return "Linear";
        case Scene::OutQuad: return "OutQuad";
        case Scene::InOutElastic: return "InOutElastic";
        case Scene::Curve4: return "Curve4";
        case Scene::Mixed: return "Mixed";
        case Scene::Vibration: return "Eases0to3";
    }
    return "?";
}

constexpr double kDeltaTime = 1.0 / 60.0;

TestCurve& FourKeyCurve() {
    static TestCurve curve({Key(0.0f, 0.0f, 0.0f, 1.5f), Key(0.3f, 0.6f, 1.0f, 1.0f), Key(0.7f, 1.1f, 0.2f, -0.5f),
                            Key(1.0f, 1.0f, 0.0f, 0.0f)});
    return curve;
}

// --- the memory pass -----------------------------------------------------------------

// Job data: the update job's layout up to Output (at 56), so the host patches
// the writable range at the same offsets.
struct MemoryPassJob {
    uint8_t* motions;       // 0: element 0 of the record array
    int64_t stride;         // 8: record stride in bytes
    int64_t elementSize;    // 16: output element size in bytes
    uint8_t unused[32];     // 24
    NativeArray<uint8_t> output;  // 56: element pointer, length in elements, writable range
};
static_assert(offsetof(MemoryPassJob, output) == 56);

template <int64_t kStride, int64_t kElement>
void MemoryPassEntry(void* jobData, void*, void* bufferRangePatchData, void* ranges, int32_t jobIndex) {
    static const auto getRange = reinterpret_cast<Host::GetWorkStealingRangeFn>(
        refhost::Host::Resolve(Host::kHostFunctionNames[Host::kGetWorkStealingRange]));
    static const auto patch = reinterpret_cast<Host::PatchBufferMinMaxRangesFn>(
        refhost::Host::Resolve(Host::kHostFunctionNames[Host::kPatchBufferMinMaxRanges]));
    auto* job = static_cast<MemoryPassJob*>(jobData);
    int32_t begin = 0;
    int32_t end = 0;
    while (getRange(ranges, jobIndex, &begin, &end)) {
        patch(bufferRangePatchData, jobData, begin, end - begin);
        for (int32_t i = begin; i < end; ++i) {
            uint8_t* record = job->motions + static_cast<size_t>(i) * kStride;
            uint64_t fold = 0;
            for (int64_t k = 0; k + 8 <= kStride; k += 8) {
                uint64_t word;
                std::memcpy(&word, record + k, 8);
                fold ^= word;
            }
            uint64_t state0, state1;
            std::memcpy(&state0, record, 8);
            std::memcpy(&state1, record + 8, 8);
            asm volatile("" : "+r"(state0), "+r"(state1) : "r"(fold));  // keep the loads and the stores
            std::memcpy(record, &state0, 8);
            std::memcpy(record + 8, &state1, 8);
            std::memcpy(job->output.buffer + static_cast<size_t>(i) * kElement, record + 88, kElement);
        }
    }
}

// --- scenes ------------------------------------------------------------------------

template <class T>
struct Bench {
    using Record = typename T::Record;
    using Value = typename T::Value;
    typename T::Harness harness{T::kAdapter};
    int runs = 0;

    Bench(int32_t n, Scene scene) {
        harness.Resize(static_cast<size_t>(n));
        SplitMix64 rng(0xB0B0 + static_cast<uint64_t>(n) * 31 + static_cast<uint64_t>(scene));
        for (Record& r : harness.motions) {
            MotionData<>& c = r.Core;
            c.Status = static_cast<uint8_t>(MotionStatus::Running);
            c.KeepAfterCompletion = 1;
            c.Speed = 1.0f;
            c.Duration = rng.Range(0.5f, 2.0f);
            c.Time = rng.Range(0.0f, 4.0f);
            c.Loops = -1;
            c.AnimationCurve = FourKeyCurve().Curve();
            switch (scene) {
                case Scene::Linear: c.Ease = static_cast<int32_t>(Ease::Linear); break;
                case Scene::OutQuad: c.Ease = static_cast<int32_t>(Ease::OutQuad); break;
                case Scene::InOutElastic: c.Ease = static_cast<int32_t>(Ease::InOutElastic); break;
                case Scene::Curve4: c.Ease = static_cast<int32_t>(Ease::AnimationCurve); break;
                case Scene::Vibration: c.Ease = rng.Int(0, 3); break;
                case Scene::Mixed:
                    c.Ease = rng.Chance(0.05f) ? static_cast<int32_t>(Ease::AnimationCurve) : rng.Int(0, 30);
                    c.LoopType = static_cast<uint8_t>(rng.Int(0, 3));
                    c.DelayType = static_cast<uint8_t>(rng.Int(0, 1));
                    c.Delay = rng.Chance(0.5f) ? 0.0f : rng.Range(0.0f, 0.5f);
                    c.Loops = rng.Int(-1, 5);
                    c.Duration = rng.Chance(0.05f) ? 0.0f : rng.Range(0.2f, 2.0f);
                    c.Time = rng.Range(-0.5f, 6.0f);
                    break;
            }
            float* start = reinterpret_cast<float*>(&r.StartValue);
            float* end = reinterpret_cast<float*>(&r.EndValue);
            for (size_t k = 0; k < sizeof(Value) / sizeof(float); ++k) {
                start[k] = rng.Range(-5.0f, 5.0f);
                end[k] = rng.Range(-5.0f, 5.0f);
            }
            if constexpr (!std::is_same_v<typename T::Options, NoOptions>) {
                r.Options.Frequency = rng.Int(5, 14);
                r.Options.DampingRatio = rng.Unit();
            }
            if constexpr (std::is_same_v<typename T::Options, ShakeOptions>) {
                r.Options.RandomSeed = static_cast<uint32_t>(rng.Next());
            }
        }
    }

    // One update run; the step alternates in sign so the scene stays as built.
    void RunUpdate(const refhost::RunOptions& options) {
        harness.deltaTime[0] = (runs++ & 1) == 0 ? kDeltaTime : -kDeltaTime;
        harness.ClearCompleted();
        harness.Run(options);
    }

    void RunMemoryPass(const refhost::RunOptions& options) {
        MemoryPassJob job;
        std::memset(static_cast<void*>(&job), 0, sizeof(job));
        job.motions = reinterpret_cast<uint8_t*>(harness.motions.data());
        job.stride = sizeof(Record);
        job.elementSize = sizeof(Value);
        job.output.buffer = reinterpret_cast<uint8_t*>(harness.output.data());
        job.output.length = static_cast<int32_t>(harness.output.size());
        job.output.maxIndex = job.output.length - 1;
        job.output.safety = harness.outputSafety;
        refhost::Host::Instance().RunParallelFor(&MemoryPassEntry<sizeof(Record), sizeof(Value)>, &job, sizeof(job),
                                                 job.output.length, options);
    }
};

struct Timing {
    double median = 0.0;
    double min = 0.0;
};

// Warm-up, then per-run times in ns per motion.
template <class Run>
Timing Measure(Run&& run, int32_t n) {
    const auto warmStart = Clock::now();
    for (int k = 0; k < 12 || Clock::now() - warmStart < std::chrono::milliseconds(30); ++k) run();
    std::vector<double> ns;
    const auto start = Clock::now();
    while (ns.size() < 15 || Clock::now() - start < std::chrono::milliseconds(200)) {
        const auto t0 = Clock::now();
        run();
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / n);
    }
    std::sort(ns.begin(), ns.end());
    return Timing{ns[ns.size() / 2], ns.front()};
}

template <class T>
void BM_Update(benchmark::State& state, int32_t n, Scene scene, bool all) {
    Bench<T> bench(n, scene);
    refhost::RunOptions options;
    options.workers = all ? 0 : 1;
    Timing memory, update;
    for (auto _ : state) {
        memory = Measure([&] { bench.RunMemoryPass(options); }, n);
        update = Measure([&] { bench.RunUpdate(options); }, n);
    }
    state.counters["mem_median"] = memory.median;
    state.counters["mem_min"] = memory.min;
    state.counters["ns_median"] = update.median;
    state.counters["ns_min"] = update.min;
    state.counters["ratio_median"] = update.median / memory.median;
    state.counters["ratio_min"] = update.min / memory.min;
}

template <class T>
void Register(const char* label, std::initializer_list<Scene> scenes) {
    for (Scene scene : scenes) {
        for (int32_t n : {100000, 1048576}) {
            for (bool all : {false, true}) {
                const std::string name = std::string("Update/") + label + "/" + Name(scene) + "/" + std::to_string(n) +
                                         (all ? "/workers:all" : "/workers:1");
                benchmark::RegisterBenchmark(name.c_str(),
                                             [n, scene, all](benchmark::State& s) { BM_Update<T>(s, n, scene, all); })
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

const bool kRegistered = [] {
    using namespace testing_support;
    Register<entry_kinds::FloatMotionAdapter>("float", {Scene::Linear, Scene::OutQuad, Scene::InOutElastic, Scene::Curve4, Scene::Mixed});
    Register<entry_kinds::FloatPunchMotionAdapter>("FloatPunch", {Scene::Vibration});
    Register<entry_kinds::Vector3PunchMotionAdapter>("Vector3Punch", {Scene::Vibration});
    Register<entry_kinds::FloatShakeMotionAdapter>("FloatShake", {Scene::Vibration});
    Register<entry_kinds::Vector3ShakeMotionAdapter>("Vector3Shake", {Scene::Vibration});
    return true;
}();

}  // namespace
