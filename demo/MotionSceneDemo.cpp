// The motion scene: 40,000 motions, 4,000 of each of the ten plain value
// types, with a mix of eases, animation curves, delays, loop types and loop
// counts, run through the ten plain update entries of kovrelcore on every
// worker of the reference host for 300 frames of 1/60 s. Per frame and type
// the host runs the entry once, reads the completed-index list and clears it.
//
// Per type it prints how many motions ran (were evaluated at least once),
// completed (reached Completed) and were released (reported in the list), and
// the time of one run; then one float motion of each loop type as a plot of
// its output over the five seconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo/Demo.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"
#include "testing/EntryKinds.h"
#include "testing/SplitMix64.h"
#include "testing/TestCurve.h"

namespace {

using namespace Kovrel;
using testing_support::Key;
using testing_support::MakeCore;
using testing_support::SplitMix64;
using testing_support::TestCurve;
using testing_support::ValueFromFloats;

constexpr int kFrames = 300;
constexpr double kFrameTime = 1.0 / 60.0;
// Must be at least 4: the float scene overwrites motions 0 to 3 and traces their outputs.
constexpr size_t kPerType = 4000;
constexpr int kPlotRows = 6;
constexpr int kPlotEvery = 5;  // one plot column per 5 frames: 60 columns

constexpr uint8_t kCompleted = static_cast<uint8_t>(MotionStatus::Completed);

// Two shapes a plain ease would not give: overshoot climbs to 1.2 before settling on 1, steps
// falls back from 0.5 to 0.2 on its way to 1.
struct Curves {
    TestCurve overshoot{{Key(0.0f, 0.0f, 0.0f, 3.0f), Key(0.6f, 1.2f, 0.0f, 0.0f), Key(1.0f, 1.0f, 0.0f, 0.0f)}};
    TestCurve steps{{Key(0.0f, 0.0f, 0.0f, 0.0f), Key(0.4f, 0.5f, 0.0f, 0.0f), Key(0.7f, 0.2f, 0.0f, 0.0f),
                     Key(1.0f, 1.0f, 0.0f, 0.0f)}};
};

// Hides the value type, so that scenes of different types can sit in one vector and be stepped
// alike. They are deleted through this base, which is why the destructor is virtual.
struct TypeScene {
    virtual ~TypeScene() = default;
    virtual void Frame() = 0;
    const char* label = "";
    size_t ran = 0, completed = 0, released = 0;
    std::chrono::nanoseconds runTime{0};
};

template <class T>
struct PlainScene : TypeScene {
    typename T::Harness h{T::kAdapter};
    // One flag per motion. A status can last for many frames, and the flag lets it count only
    // once.
    std::vector<uint8_t> ran_, completed_;
    std::vector<float> trace[4];  // float scene only: outputs of motions 0..3

    // Every draw comes from one generator, so adding, removing or moving one changes all the
    // motions that follow.
    PlainScene(const Curves& curves, uint64_t seed) {
        label = T::kLabel;
        h.Resize(kPerType);
        ran_.assign(kPerType, 0);
        completed_.assign(kPerType, 0);
        h.deltaTime[0] = kFrameTime;
        SplitMix64 rng(seed);
        for (auto& r : h.motions) {
            MotionData<>& c = r.Core;
            // Assigns the whole core, so it has to come before the single fields below. A finite
            // motion can outlast the scene: four loops of 2 s take 8 s against the 5 s run, so
            // completed may stay below ran.
            c = MakeCore(rng.Range(0.3f, 2.0f), rng.Chance(0.1f) ? -1 : rng.Int(1, 4));
            // Drawn even for the tenth of the motions whose ease the curve then replaces.
            c.Ease = rng.Int(0, 30);
            if (rng.Chance(0.1f)) {
                c.Ease = static_cast<int32_t>(Ease::AnimationCurve);
                c.AnimationCurve = (rng.Chance(0.5f) ? curves.overshoot : curves.steps).Curve();
            }
            c.Delay = rng.Chance(0.4f) ? 0.0f : rng.Range(0.0f, 1.0f);
            c.DelayType = static_cast<uint8_t>(rng.Int(0, 1));
            c.LoopType = static_cast<uint8_t>(rng.Int(0, 3));
            c.KeepAfterCompletion = rng.Chance(0.05f) ? 1 : 0;
            c.SkipUpdate = rng.Chance(0.02f) ? 1 : 0;                        // frozen by the host
            // Independent of the SkipUpdate draw: 0.02 + 0.02 - 0.0004 gives 3.96 %, the "about
            // 4%" of the closing note, or some 158 motions of 4,000.
            if (rng.Chance(0.02f)) c.Status = static_cast<uint8_t>(MotionStatus::Stopped);  // stopped before it ran
            // Four floats are drawn for either end whatever the value type, so the number of draws
            // does not depend on T.
            r.StartValue = ValueFromFloats<typename T::Value>(rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1),
                                                              rng.Range(-1, 1));
            r.EndValue = ValueFromFloats<typename T::Value>(rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1),
                                                            rng.Range(-1, 1));
        }
        // Has to be if constexpr: the float assignments below need not compile for the other value
        // types.
        if constexpr (std::is_same_v<typename T::Value, float>) {
            // Motions 0..3: one per loop type, 0 to 1, OutQuad, three loops of 1.2 s after 0.3 s.
            for (uint8_t loopType = 0; loopType < 4; ++loopType) {
                auto& r = h.motions[loopType];
                // Replaces the random core as a whole, including a SkipUpdate or Stopped drawn
                // above, which would leave the plot without a moving curve. The motion ends at 0.3
                // + 3 * 1.2 = 3.9 s, frame 234, near column 47 of the 60.
                r.Core = MakeCore(1.2f, 3);
                r.Core.Delay = 0.3f;
                r.Core.Ease = static_cast<int32_t>(Ease::OutQuad);
                r.Core.LoopType = loopType;
                r.StartValue = 0.0f;
                r.EndValue = 1.0f;
            }
        }
    }

    void Frame() override {
        // Emptied before the run, so that the length added to released below holds this frame's
        // reports alone.
        h.ClearCompleted();
        // Only the run itself is timed. The status scan below shows up in the caller's wall time
        // instead.
        const auto start = std::chrono::steady_clock::now();
        h.Run();
        runTime += std::chrono::steady_clock::now() - start;
        released += h.Completed().size();
        // Scanned after every run, not once at the end, because a completed motion may be released
        // by the next run and its Completed status would then be missed.
        for (size_t i = 0; i < kPerType; ++i) {
            const uint8_t status = h.motions[i].Core.Status;
            // Relies on Delayed, Running and Completed being consecutive status values. Stopped
            // and Released lie above them, so a motion stopped before its first frame never counts
            // as ran.
            const bool evaluated = status >= static_cast<uint8_t>(MotionStatus::Delayed) && status <= kCompleted;
            if (evaluated && ran_[i] == 0) {
                ran_[i] = 1;
                ++ran;
            }
            if (status == kCompleted && completed_[i] == 0) {
                completed_[i] = 1;
                ++completed;
            }
        }
        if constexpr (std::is_same_v<typename T::Value, float>) {
            for (int k = 0; k < 4; ++k) trace[k].push_back(h.output[static_cast<size_t>(k)]);
        }
    }
};

// Needs at least kPlotEvery values; with fewer there is no column, and the minimum and maximum
// below would have nothing to point to.
void Plot(const char* title, const std::vector<float>& values) {
    std::vector<float> columns;
    // Takes the last frame of each group of five: indices 4, 9 and so on up to 299, so the final
    // frame is always plotted.
    for (size_t i = kPlotEvery - 1; i < values.size(); i += kPlotEvery) columns.push_back(values[i]);
    const auto [lo, hi] = std::minmax_element(columns.begin(), columns.end());
    // The range always includes 0 to 1, which keeps high - low at 1 or more and the divisions
    // below away from zero.
    const float low = std::min(*lo, 0.0f), high = std::max(*hi, 1.0f);
    std::printf("  %s\n", title);
    for (int row = 0; row < kPlotRows; ++row) {
        std::string line(columns.size(), ' ');
        for (size_t x = 0; x < columns.size(); ++x) {
            // Row 0 is the top. With a range of 0 to 3, a value of 1.5 gives 1.5 / 3 * 5 = 2.5,
            // which the rounding below puts in row 3.
            const float level = (high - columns[x]) / (high - low) * (kPlotRows - 1);
            if (static_cast<int>(level + 0.5f) == row) line[x] = '*';
        }
        const float label = high - (high - low) * static_cast<float>(row) / (kPlotRows - 1);
        std::printf("  %4.1f |%s|\n", label, line.c_str());
    }
}

}  // namespace

void demo::ShowMotionScene() {
    const int workers = refhost::Host::Instance().WorkerCount();
    std::printf("\n== motion scene: %zu motions of the ten plain types, %d frames of 1/60 s on %d workers ==\n",
                10 * kPerType, kFrames, workers);
    // Declared before the scenes and so destroyed after them, since their motions are given curves
    // taken from it.
    const Curves curves;
    std::vector<std::unique_ptr<TypeScene>> scenes;
    // Does not own the scene: it is set before the unique_ptr moves into the vector, which leaves
    // the object where it is. The plots at the end dereference it, so the float type must be among
    // those visited.
    PlainScene<testing_support::entry_kinds::FloatMotionAdapter>* floats = nullptr;
    uint64_t seed = 0xD3C0;
    testing_support::ForEachPlainMotionType([&]<class T>() {
        // Each type gets the next seed, and with it a mix of its own.
        auto scene = std::make_unique<PlainScene<T>>(curves, seed++);
        if constexpr (std::is_same_v<T, testing_support::entry_kinds::FloatMotionAdapter>) floats = scene.get();
        scenes.push_back(std::move(scene));
    });

    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFrames; ++frame) {
        for (auto& scene : scenes) scene->Frame();
    }
    const auto wall = std::chrono::steady_clock::now() - start;

    std::printf("  %-11s %8s %6s %10s %9s %14s\n", "type", "motions", "ran", "completed", "released", "us per run");
    size_t ran = 0, completed = 0, released = 0;
    std::chrono::nanoseconds runTime{0};
    for (const auto& s : scenes) {
        // The time column is the mean over all frames, not the time of any single run.
        std::printf("  %-11s %8zu %6zu %10zu %9zu %14.1f\n", s->label, kPerType, s->ran, s->completed, s->released,
                    std::chrono::duration<double, std::micro>(s->runTime).count() / kFrames);
        ran += s->ran, completed += s->completed, released += s->released, runTime += s->runTime;
    }
    std::printf("  %-11s %8zu %6zu %10zu %9zu %14.1f\n", "all", 10 * kPerType, ran, completed, released,
                std::chrono::duration<double, std::micro>(runTime).count() / kFrames);
    std::printf("  per frame: %.3f ms in the ten update runs, %.3f ms with the host's bookkeeping\n",
                std::chrono::duration<double, std::milli>(runTime).count() / kFrames,
                std::chrono::duration<double, std::milli>(wall).count() / kFrames);
    std::printf("  (not run: about 4%% frozen by SkipUpdate or stopped before their first frame; released but not\n"
                "   completed: the stopped ones; completed but not released: KeepAfterCompletion, or the last frame)\n");

    // Indexed by loop type, in the same order as the float scene sets up motions 0 to 3.
    static const char* const kTitles[4] = {
        "Repeat: float 0 to 1, OutQuad, 0.3 s delay, 3 loops of 1.2 s, 0 to 5 s",
        "Invert: odd loops run 1 - eased progress",
        "Accumulate: each completed loop adds 1",
        "Rewind: odd loops run the progress back from 1 to 0 before easing",
    };
    for (int k = 0; k < 4; ++k) Plot(kTitles[k], floats->trace[k]);
}
