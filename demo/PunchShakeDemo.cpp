// Punch and shake: 360 motions of the three value types (60 per update
// entry) run through the six update entries of kovrelcore for a second of
// frames, then one float punch and one float shake plotted over time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "demo/Demo.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"
#include "testing/EntryKinds.h"

namespace {

using Kovrel::Vector3;

constexpr int kFrames = 60;  // one second at 60 frames per second
constexpr int kPerEntry = 60;
constexpr int kRows = 11;

// One update entry's motion array; motion 0 is the one to plot. TKind: one of
// the punch and shake descriptions of testing/UpdateJobHarness.h.
template <class TKind>
struct Scene {
    using TValue = typename TKind::Value;
    typename TKind::Harness harness;
    std::vector<TValue> trace;  // the output of motion 0, frame by frame
    size_t released = 0;

    explicit Scene(uint32_t seed) : harness(TKind::kAdapter) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        harness.Resize(kPerEntry);
        for (auto& r : harness.motions) {
            r.Core = testing_support::MakeCore(0.5f + 0.5f * unit(rng));
            float* start = reinterpret_cast<float*>(&r.StartValue);
            float* end = reinterpret_cast<float*>(&r.EndValue);
            for (size_t c = 0; c < sizeof(TValue) / sizeof(float); ++c) {
                start[c] = 4.0f * unit(rng) - 2.0f;
                end[c] = 0.5f + unit(rng);
            }
            r.Options.Frequency = 4 + static_cast<int32_t>(rng() % 12);
            r.Options.DampingRatio = unit(rng);
            if constexpr (TKind::kShake) r.Options.RandomSeed = static_cast<uint32_t>(rng());
        }
        // Motion 0: at rest on 0, strength 1, ten half-waves over exactly one second.
        auto& first = harness.motions[0];
        first.Core = testing_support::MakeCore(1.0f);
        first.StartValue = TValue{};
        float* end = reinterpret_cast<float*>(&first.EndValue);
        for (size_t c = 0; c < sizeof(TValue) / sizeof(float); ++c) end[c] = 1.0f;
        first.Options.Frequency = 10;
        first.Options.DampingRatio = TKind::kShake ? 0.5f : 1.0f;
        harness.deltaTime[0] = 1.0 / kFrames;
    }

    void Frame() {
        harness.ClearCompleted();
        harness.Run();
        trace.push_back(harness.output[0]);
        released += harness.Completed().size();
    }
};

// A kRows x trace-length plot of values in [-1, 1]; the rest line is row 5.
void Plot(const char* title, const std::vector<float>& values) {
    std::printf("  %s\n", title);
    for (int row = 0; row < kRows; ++row) {
        const float level = 1.0f - 2.0f * static_cast<float>(row) / (kRows - 1);
        std::string line(values.size(), row == kRows / 2 ? '-' : ' ');
        for (size_t x = 0; x < values.size(); ++x) {
            const float clamped = std::clamp(values[x], -1.0f, 1.0f);
            const int at = static_cast<int>(std::lround((1.0f - clamped) * 0.5f * (kRows - 1)));
            if (at == row) line[x] = '*';
        }
        std::printf("  %+5.1f |%s|\n", level, line.c_str());
    }
}

}  // namespace

void demo::ShowPunchShake() {
    std::printf("\n== punch and shake ==\n");
    Scene<testing_support::entry_kinds::FloatPunchMotionAdapter> floatPunch(1u);
    Scene<testing_support::entry_kinds::Vector2PunchMotionAdapter> vector2Punch(2u);
    Scene<testing_support::entry_kinds::Vector3PunchMotionAdapter> vector3Punch(3u);
    Scene<testing_support::entry_kinds::FloatShakeMotionAdapter> floatShake(4u);
    Scene<testing_support::entry_kinds::Vector2ShakeMotionAdapter> vector2Shake(5u);
    Scene<testing_support::entry_kinds::Vector3ShakeMotionAdapter> vector3Shake(6u);

    // Frames 1..60 evaluate the motions; frame 61 releases those that completed.
    for (int frame = 0; frame <= kFrames; ++frame) {
        floatPunch.Frame();
        vector2Punch.Frame();
        vector3Punch.Frame();
        floatShake.Frame();
        vector2Shake.Frame();
        vector3Shake.Frame();
    }
    const size_t released = floatPunch.released + vector2Punch.released + vector3Punch.released +
                            floatShake.released + vector2Shake.released + vector3Shake.released;
    std::printf("%d motions through 6 update entries, %d frames of 1/%d s: %zu completed and released\n",
                6 * kPerEntry, kFrames + 1, kFrames, released);

    const Vector3 v = vector3Shake.trace[kFrames / 4 - 1];
    std::printf("Vector3 shake at t = 0.25 s: (%+.4f, %+.4f, %+.4f), its own random factor per component\n", v.x, v.y,
                v.z);

    // The last frame only releases: plot frames 1..60.
    std::vector<float> punch(floatPunch.trace.begin(), floatPunch.trace.begin() + kFrames);
    std::vector<float> shake(floatShake.trace.begin(), floatShake.trace.begin() + kFrames);
    Plot("float punch: strength 1, frequency 10, damping 1, 0 to 1 s", punch);
    Plot("float shake: strength 1, frequency 10, damping 0.5, seed per time, 0 to 1 s", shake);
    std::printf("  at t = 1 s both rest on the start value: punch %g, shake %g\n", punch.back(), shake.back());
}
