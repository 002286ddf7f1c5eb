// Cost of one update run of the ten plain update entries of kovrelcore,
// through the reference host's parallel-for, in ns per motion per run.
//
//   Update/<type>/<ease>/<motions>/workers:<1|all>
//       ease: Linear, OutQuad, InOutElastic, Curve4 (a 4-key animation curve),
//             Mixed (random eases and curves, loop types, delay types, delays,
//             loop counts)
//   MemoryPass/<type>/<motions>/workers:<1|all>
//       the same records and outputs through KovrelTest_MemoryPass (tests-only
//       library): each record read, its 16 bytes of Core state written back,
//       its output element stored, no evaluation
//
// Counters: ns_per_motion (wall time of the runs / motions / runs); on the
// update rows also memory_ns_per_motion (the memory pass for the same type,
// size and workers) and ratio = ns_per_motion / memory_ns_per_motion, the
// part of the cost that is evaluation rather than memory traffic.
//
// Every motion stays live (KeepAfterCompletion, endless loops for the single
// eases) and the time step changes sign every run, so all runs do the same
// work. Scenes are built once per type, size and ease and kept across the
// benchmark's repeated invocations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "testing/UpdateJobHarness.h"
#include "testing/EntryKinds.h"
#include "testing/SplitMix64.h"
#include "testing/TestCurve.h"
#include "testing/TestJobs.h"

namespace {

using namespace Kovrel;
using testing_support::ForEachPlainMotionType;
using testing_support::Key;
using testing_support::SplitMix64;
using testing_support::TestCurve;
using testing_support::ValueFromFloats;

enum class EaseMix { Linear, OutQuad, InOutElastic, Curve4, Mixed };
constexpr EaseMix kEaseMixes[] = {EaseMix::Linear, EaseMix::OutQuad, EaseMix::InOutElastic, EaseMix::Curve4,
                                  EaseMix::Mixed};

const char* Name(EaseMix mix) {
    switch (mix) {
        case EaseMix::Linear: return "Linear";
        case EaseMix::OutQuad: return "OutQuad";
        case EaseMix::InOutElastic: return "InOutElastic";
        case EaseMix::Curve4: return "Curve4";
        case EaseMix::Mixed: return "Mixed";
    }
    return "?";
}

constexpr int32_t kSizes[] = {1024, 65536, 1048576};
constexpr double kDeltaTime = 1.0 / 60.0;

TestCurve& FourKeyCurve() {
    static TestCurve curve({Key(0.0f, 0.0f, 0.0f, 1.5f), Key(0.3f, 0.6f, 1.0f, 1.0f), Key(0.7f, 1.1f, 0.2f, -0.5f),
                            Key(1.0f, 1.0f, 0.0f, 0.0f)});
    return curve;
}

using testing_support::MemoryPassJob;

refhost::UpdateEntry MemoryPassEntry() {
    static const auto entry =
        refhost::Deliverable::Load("kovreltestjobs").Entry<refhost::UpdateEntry>("KovrelTest_MemoryPass");
    return entry;
}

// One motion array of one type, kept between the invocations of a benchmark.
struct SceneBase {
    virtual ~SceneBase() = default;
};

template <class T>
struct Scene : SceneBase {
    typename T::Harness harness{T::kAdapter};
    int runs = 0;

    Scene(int32_t n, EaseMix mix) {
        using Record = typename T::Record;
        harness.Resize(static_cast<size_t>(n));
        SplitMix64 rng(0xB0B0 + static_cast<uint64_t>(n) * 31 + static_cast<uint64_t>(mix));
        for (Record& r : harness.motions) {
            MotionData<>& c = r.Core;
            c.Status = static_cast<uint8_t>(MotionStatus::Running);
            c.KeepAfterCompletion = 1;
            c.Speed = 1.0f;
            c.TimeKind = 0;
            c.Duration = rng.Range(0.5f, 2.0f);
            c.Time = rng.Range(0.0f, 4.0f);
            c.Loops = -1;
            switch (mix) {
                case EaseMix::Linear: c.Ease = static_cast<int32_t>(Ease::Linear); break;
                case EaseMix::OutQuad: c.Ease = static_cast<int32_t>(Ease::OutQuad); break;
                case EaseMix::InOutElastic: c.Ease = static_cast<int32_t>(Ease::InOutElastic); break;
                case EaseMix::Curve4: c.Ease = static_cast<int32_t>(Ease::AnimationCurve); break;
                case EaseMix::Mixed:
                    c.Ease = rng.Chance(0.05f) ? static_cast<int32_t>(Ease::AnimationCurve) : rng.Int(0, 30);
                    c.LoopType = static_cast<uint8_t>(rng.Int(0, 3));
                    c.DelayType = static_cast<uint8_t>(rng.Int(0, 1));
                    c.Delay = rng.Chance(0.5f) ? 0.0f : rng.Range(0.0f, 0.5f);
                    c.Loops = rng.Int(-1, 5);
                    c.Duration = rng.Chance(0.05f) ? 0.0f : rng.Range(0.2f, 2.0f);
                    c.Time = rng.Range(-0.5f, 6.0f);
                    break;
            }
            c.AnimationCurve = FourKeyCurve().Curve();
            r.StartValue = ValueFromFloats<typename T::Value>(rng.Range(-5, 5), rng.Range(-5, 5), rng.Range(-5, 5),
                                                              rng.Range(-5, 5));
            r.EndValue = ValueFromFloats<typename T::Value>(rng.Range(-5, 5), rng.Range(-5, 5), rng.Range(-5, 5),
                                                            rng.Range(-5, 5));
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
        job.stride = static_cast<int32_t>(sizeof(typename T::Record));
        job.elementSize = static_cast<int32_t>(sizeof(typename T::Value));
        job.output.buffer = reinterpret_cast<uint8_t*>(harness.output.data());
        job.output.length = static_cast<int32_t>(harness.output.size());
        job.output.minIndex = 0;
        job.output.maxIndex = job.output.length - 1;
        job.output.safety = harness.outputSafety;
        refhost::Host::Instance().RunParallelFor(MemoryPassEntry(), &job, sizeof(job), job.output.length, options);
    }
};

// The scene in use: rebuilt when the type, size or ease changes. The memory
// pass takes any scene of its type and size.
struct SceneCache {
    std::unique_ptr<SceneBase> scene;
    std::string type;
    int32_t n = 0;
    EaseMix mix = EaseMix::Linear;
};
SceneCache& Cache() {
    static SceneCache cache;
    return cache;
}

template <class T>
Scene<T>& SceneFor(int32_t n, EaseMix mix, bool anyMix) {
    SceneCache& cache = Cache();
    if (!cache.scene || cache.type != T::kLabel || cache.n != n || (!anyMix && cache.mix != mix)) {
        cache.scene.reset();
        cache.scene = std::make_unique<Scene<T>>(n, mix);
        cache.type = T::kLabel;
        cache.n = n;
        cache.mix = mix;
    }
    return static_cast<Scene<T>&>(*cache.scene);
}

refhost::RunOptions Workers(bool all) {
    refhost::RunOptions options;
    options.workers = all ? 0 : 1;
    return options;
}

using Clock = std::chrono::steady_clock;

double NsPerMotion(Clock::duration elapsed, int64_t runs, int32_t n) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           (static_cast<double>(runs) * static_cast<double>(n));
}

// Memory pass results by (type, motions, all workers).
std::map<std::tuple<std::string, int32_t, bool>, double>& MemoryPassResults() {
    static std::map<std::tuple<std::string, int32_t, bool>, double> results;
    return results;
}

// The memory pass timed outside Google Benchmark (for an update row whose
// memory pass row was filtered out): at least 5 runs and 50 ms.
template <class T>
double MeasureMemoryPass(Scene<T>& scene, int32_t n, bool all) {
    const auto options = Workers(all);
    scene.RunMemoryPass(options);
    int64_t runs = 0;
    const auto start = Clock::now();
    do {
        scene.RunMemoryPass(options);
        ++runs;
    } while (runs < 5 || Clock::now() - start < std::chrono::milliseconds(50));
    return NsPerMotion(Clock::now() - start, runs, n);
}

template <class T>
void BM_MemoryPass(benchmark::State& state, int32_t n, bool all) {
    Scene<T>& scene = SceneFor<T>(n, EaseMix::Linear, true);
    const auto options = Workers(all);
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        scene.RunMemoryPass(options);
        elapsed += Clock::now() - start;
    }
    const double ns = NsPerMotion(elapsed, state.iterations(), n);
    MemoryPassResults()[{T::kLabel, n, all}] = ns;
    state.counters["ns_per_motion"] = ns;
    state.SetItemsProcessed(state.iterations() * n);
}

template <class T>
void BM_Update(benchmark::State& state, int32_t n, EaseMix mix, bool all) {
    Scene<T>& scene = SceneFor<T>(n, mix, false);
    const auto options = Workers(all);
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        scene.RunUpdate(options);
        elapsed += Clock::now() - start;
    }
    const double ns = NsPerMotion(elapsed, state.iterations(), n);
    auto& memory = MemoryPassResults();
    const auto key = std::make_tuple(std::string(T::kLabel), n, all);
    if (memory.find(key) == memory.end()) memory[key] = MeasureMemoryPass(scene, n, all);
    state.counters["ns_per_motion"] = ns;
    state.counters["memory_ns_per_motion"] = memory[key];
    state.counters["ratio"] = memory[key] > 0.0 ? ns / memory[key] : 0.0;
    state.SetItemsProcessed(state.iterations() * n);
}

// Registered per type and size: the memory pass first, then every ease with
// one worker and with all workers (so each scene is built once).
const bool kRegistered = [] {
    ForEachPlainMotionType([]<class T>() {
        for (int32_t n : kSizes) {
            for (bool all : {false, true}) {
                const std::string name = std::string("MemoryPass/") + T::kLabel + "/" + std::to_string(n) +
                                         (all ? "/workers:all" : "/workers:1");
                benchmark::RegisterBenchmark(name.c_str(), [n, all](benchmark::State& s) { BM_MemoryPass<T>(s, n, all); })
                    ->UseRealTime()
                    ->MinTime(0.05)
                    ->Unit(benchmark::kMicrosecond);
            }
            for (EaseMix mix : kEaseMixes) {
                for (bool all : {false, true}) {
                    const std::string name = std::string("Update/") + T::kLabel + "/" + Name(mix) + "/" +
                                             std::to_string(n) + (all ? "/workers:all" : "/workers:1");
                    benchmark::RegisterBenchmark(name.c_str(),
                                                 [n, mix, all](benchmark::State& s) { BM_Update<T>(s, n, mix, all); })
                        ->UseRealTime()
                        ->MinTime(0.05)
                        ->Unit(benchmark::kMicrosecond);
                }
            }
        }
    });
    return true;
}();

}  // namespace
