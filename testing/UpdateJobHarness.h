// A motion array, its output array and completed-index list, run through one
// update entry of a deliverable by the reference host (tests, benchmarks and
// the demo all drive update entries with it).
//
//   UpdateJobHarness<float, NoOptions, FloatMotionAdapter> h("FloatMotionAdapter");
//   h.Resize(3);  h.motions[0].Core = ...;  h.deltaTime[0] = 0.5;
//   h.Run();      // poisons Output, runs all workers, rethrows an abort
//   h.output[0];  h.Completed();
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "testing/FixedStringText.h"
#include "refhost/ReferenceHost.h"

namespace testing_support {

// A core record with every byte zero, then the common defaults of a motion
// that plays once over one second.
inline Kovrel::MotionData<> MakeCore(float duration = 1.0f, int32_t loops = 1) {
    Kovrel::MotionData<> core;
    std::memset(&core, 0, sizeof(core));
    core.Status = static_cast<uint8_t>(Kovrel::MotionStatus::Pending);
    core.Speed = 1.0f;
    core.Duration = duration;
    core.Loops = loops;
    return core;
}

template <class TValue, class TOptions, class TAdapter>
class UpdateJobHarness {
public:
    using Job = Kovrel::MotionUpdateJob<TValue, TOptions, TAdapter>;
    using Record = typename Job::Record;

    explicit UpdateJobHarness(const std::string& adapterName, const std::string& deliverable = "kovrelcore")
        : entry_(refhost::Deliverable::Load(deliverable)
                     .Entry<refhost::UpdateEntry>(("Kovrel_MotionUpdateJob_" + adapterName).c_str())) {
        auto& host = refhost::Host::Instance();
        outputSafety = host.CreateHandle();
        listSafety = host.CreateHandle();
    }

    // n records, all bytes zero; the completed list gets room for n indices.
    void Resize(size_t n) {
        motions.assign(n, Record{});
        for (Record& r : motions) std::memset(static_cast<void*>(&r), 0, sizeof(Record));
        output.assign(n, TValue{});
        completedStorage.assign(n, -1);
        listHeader = Kovrel::NativeListHeader{completedStorage.data(), 0, static_cast<int32_t>(n)};
    }

    void PoisonOutput(uint8_t byte = 0xCD) {
        if (!output.empty()) std::memset(static_cast<void*>(output.data()), byte, output.size() * sizeof(TValue));
    }

    Job MakeJob() {
        Job job;
        std::memset(static_cast<void*>(&job), 0, sizeof(job));
        job.Motions = motions.data();
        job.DeltaTime0 = deltaTime[0];
        job.DeltaTime1 = deltaTime[1];
        job.DeltaTime2 = deltaTime[2];
        job.CompletedIndexList.listData = &listHeader;
        job.CompletedIndexList.safety = listSafety;
        job.Output.buffer = output.data();
        job.Output.length = static_cast<int32_t>(output.size());
        job.Output.minIndex = 0;
        job.Output.maxIndex = static_cast<int32_t>(output.size()) - 1;
        job.Output.safety = outputSafety;
        return job;
    }

    // Runs the entry once over every record. Output is not poisoned here:
    // call PoisonOutput first where an untouched slot must show.
    void Run(const refhost::RunOptions& options = {}) {
        Job job = MakeJob();
        refhost::Host::Instance().RunParallelFor(entry_, &job, sizeof(job), static_cast<int32_t>(motions.size()),
                                                 options);
    }

    // Runs with a job record the test has prepared (to break one field).
    void RunWith(Job job, const refhost::RunOptions& options = {}) {
        refhost::Host::Instance().RunParallelFor(entry_, &job, sizeof(job), static_cast<int32_t>(motions.size()),
                                                 options);
    }

    // Indices appended this far, in list order.
    std::vector<int32_t> CompletedInOrder() const {
        const int32_t n = std::min(listHeader.length, listHeader.capacity);
        return std::vector<int32_t>(completedStorage.begin(), completedStorage.begin() + std::max(n, 0));
    }
    // ... and sorted.
    std::vector<int32_t> Completed() const {
        auto v = CompletedInOrder();
        std::sort(v.begin(), v.end());
        return v;
    }
    void ClearCompleted() { listHeader.length = 0; }

    refhost::UpdateEntry entry() const { return entry_; }

    std::vector<Record> motions;
    std::vector<TValue> output;
    std::vector<int32_t> completedStorage;
    Kovrel::NativeListHeader listHeader{};
    Kovrel::AtomicSafetyHandle outputSafety{};
    Kovrel::AtomicSafetyHandle listSafety{};
    double deltaTime[3] = {0.0, 0.0, 0.0};

private:
    refhost::UpdateEntry entry_;
};

}  // namespace testing_support

// ---------------------------------------------------------------------------
// Animation curves with a host-owned key list, and the ten plain value types
// as compile-time descriptions (for typed tests, benchmarks and the demo).
// ---------------------------------------------------------------------------

#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace testing_support {

inline Kovrel::Keyframe Key(float time, float value, float inTangent = 0.0f, float outTangent = 0.0f) {
    Kovrel::Keyframe key;
    std::memset(&key, 0, sizeof(key));
    key.time = time;
    key.value = value;
    key.inTangent = inTangent;
    key.outTangent = outTangent;
    return key;
}

// Keys, the UnsafeList<Keyframe> record that points at them and a live safety
// handle, wrapped as the NativeAnimationCurve a motion record carries. The
// curve holds addresses into this object: keep it alive (it is movable, not
// copyable) while any record uses the curve.
class TestCurve {
public:
    explicit TestCurve(std::vector<Kovrel::Keyframe> keys, int32_t preWrapMode = 0, int32_t postWrapMode = 0)
        : keys_(std::move(keys)),
          listData_(std::make_unique<Kovrel::Collections::KeyframeListData>()),
          preWrapMode_(preWrapMode),
          postWrapMode_(postWrapMode) {
        listData_->ptr = keys_.data();
        listData_->length = static_cast<int32_t>(keys_.size());
        safety_ = refhost::Host::Instance().CreateHandle();
    }
    TestCurve(TestCurve&&) = default;
    TestCurve& operator=(TestCurve&&) = default;

    Kovrel::Collections::NativeAnimationCurve Curve() const {
        Kovrel::Collections::NativeAnimationCurve curve;
        std::memset(static_cast<void*>(&curve), 0, sizeof(curve));
        curve.Keyframes.safety = safety_;
        curve.Keyframes.listData = listData_.get();
        curve.PreWrapMode = preWrapMode_;
        curve.PostWrapMode = postWrapMode_;
        return curve;
    }
    const std::vector<Kovrel::Keyframe>& keys() const { return keys_; }
    const Kovrel::AtomicSafetyHandle& safety() const { return safety_; }
    int32_t preWrapMode() const { return preWrapMode_; }
    int32_t postWrapMode() const { return postWrapMode_; }

private:
    std::vector<Kovrel::Keyframe> keys_;
    std::unique_ptr<Kovrel::Collections::KeyframeListData> listData_;
    Kovrel::AtomicSafetyHandle safety_{};
    int32_t preWrapMode_ = 0;
    int32_t postWrapMode_ = 0;
};

// A small deterministic generator (SplitMix64), the same on every platform.
struct SplitMix64 {
    uint64_t state;
    explicit SplitMix64(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1) with 24 random bits.
    float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    int32_t Int(int32_t lo, int32_t hiInclusive) {
        return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hiInclusive - lo + 1));
    }
    bool Chance(float probability) { return Unit() < probability; }
};

// One plain update entry: value, options and adapter types, the adapter's
// name (the entry is Kovrel_MotionUpdateJob_<adapter>) and a short label.
template <class TValue, class TOptions, class TAdapter>
struct PlainMotionType {
    using Value = TValue;
    using Options = TOptions;
    using Adapter = TAdapter;
    using Harness = UpdateJobHarness<TValue, TOptions, TAdapter>;
    using Record = Kovrel::MotionData<TValue, TOptions>;
};

#define KOVREL_PLAIN_MOTION_TYPE(Name, Label, TValue, TOptions)                                      \
    struct Name##Motion : PlainMotionType<TValue, Kovrel::TOptions, Kovrel::Adapters::Name##MotionAdapter> { \
        static constexpr const char* kAdapter = #Name "MotionAdapter";                               \
        static constexpr const char* kLabel = Label;                                                 \
    };
KOVREL_PLAIN_MOTION_TYPE(Float, "float", float, NoOptions)
KOVREL_PLAIN_MOTION_TYPE(Double, "double", double, NoOptions)
KOVREL_PLAIN_MOTION_TYPE(Int, "int", int32_t, IntegerOptions)
KOVREL_PLAIN_MOTION_TYPE(Long, "long", int64_t, IntegerOptions)
KOVREL_PLAIN_MOTION_TYPE(Vector2, "Vector2", Kovrel::Vector2, NoOptions)
KOVREL_PLAIN_MOTION_TYPE(Vector3, "Vector3", Kovrel::Vector3, NoOptions)
KOVREL_PLAIN_MOTION_TYPE(Vector4, "Vector4", Kovrel::Vector4, NoOptions)
KOVREL_PLAIN_MOTION_TYPE(Quaternion, "Quaternion", Kovrel::Quaternion, NoOptions)
KOVREL_PLAIN_MOTION_TYPE(Color, "Color", Kovrel::Color, NoOptions)
KOVREL_PLAIN_MOTION_TYPE(Rect, "Rect", Kovrel::Rect, NoOptions)
#undef KOVREL_PLAIN_MOTION_TYPE

// Calls f.template operator()<T>() for each of the ten plain types, in the
// order of the update entry table.
template <class F>
void ForEachPlainMotionType(F&& f) {
    f.template operator()<FloatMotion>();
    f.template operator()<DoubleMotion>();
    f.template operator()<IntMotion>();
    f.template operator()<LongMotion>();
    f.template operator()<Vector2Motion>();
    f.template operator()<Vector3Motion>();
    f.template operator()<Vector4Motion>();
    f.template operator()<QuaternionMotion>();
    f.template operator()<ColorMotion>();
    f.template operator()<RectMotion>();
}

// A value of each plain type from up to four floats (components in stored
// order; int scales by 1000 and long by 1e12, so they stay in range for
// inputs of magnitude below 2e6; quaternions are normalised).
template <class TValue>
TValue ValueFromFloats(float a, float b, float c, float d) {
    if constexpr (std::is_same_v<TValue, float>) {
        return a;
    } else if constexpr (std::is_same_v<TValue, double>) {
        return static_cast<double>(a) + static_cast<double>(b) * 1e-9;
    } else if constexpr (std::is_same_v<TValue, int32_t>) {
        return static_cast<int32_t>(std::lround(static_cast<double>(a) * 1000.0));
    } else if constexpr (std::is_same_v<TValue, int64_t>) {
        return static_cast<int64_t>(std::llround(static_cast<double>(a) * 1e12));
    } else if constexpr (std::is_same_v<TValue, Kovrel::Vector2>) {
        return Kovrel::Vector2{a, b};
    } else if constexpr (std::is_same_v<TValue, Kovrel::Vector3>) {
        return Kovrel::Vector3{a, b, c};
    } else if constexpr (std::is_same_v<TValue, Kovrel::Quaternion>) {
        float n = std::sqrt(a * a + b * b + c * c + d * d);
        if (!(n > 0.0f)) return Kovrel::Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        return Kovrel::Quaternion{a / n, b / n, c / n, d / n};
    } else {
        static_assert(sizeof(TValue) == 16, "a four-component value");
        return TValue{a, b, c, d};
    }
}

// The six punch and shake update entries, described like the plain ones.
template <class TValue, class TOptions, class TAdapter>
struct VibrationMotionType : PlainMotionType<TValue, TOptions, TAdapter> {
    static constexpr bool kShake = std::is_same_v<TOptions, Kovrel::ShakeOptions>;
    static constexpr int kComponents = static_cast<int>(sizeof(TValue) / sizeof(float));
};

#define KOVREL_VIBRATION_MOTION_TYPE(Name, TValue, TOptions)                                               \
    struct Name##Motion : VibrationMotionType<TValue, Kovrel::TOptions, Kovrel::Adapters::Name##MotionAdapter> { \
        static constexpr const char* kAdapter = #Name "MotionAdapter";                                     \
    };
KOVREL_VIBRATION_MOTION_TYPE(FloatPunch, float, PunchOptions)
KOVREL_VIBRATION_MOTION_TYPE(Vector2Punch, Kovrel::Vector2, PunchOptions)
KOVREL_VIBRATION_MOTION_TYPE(Vector3Punch, Kovrel::Vector3, PunchOptions)
KOVREL_VIBRATION_MOTION_TYPE(FloatShake, float, ShakeOptions)
KOVREL_VIBRATION_MOTION_TYPE(Vector2Shake, Kovrel::Vector2, ShakeOptions)
KOVREL_VIBRATION_MOTION_TYPE(Vector3Shake, Kovrel::Vector3, ShakeOptions)
#undef KOVREL_VIBRATION_MOTION_TYPE

// The string update entry of capacity N (Kovrel_MotionUpdateJob_FixedString<N>BytesMotionAdapter).
template <int N>
using StringMotionHarness =
    UpdateJobHarness<Kovrel::FixedString<N>, Kovrel::StringOptions, Kovrel::Adapters::FixedStringMotionAdapter<N>>;

template <int N>
StringMotionHarness<N> MakeStringHarness(const std::string& deliverable = "kovrelcore") {
    return StringMotionHarness<N>("FixedString" + std::to_string(N) + "BytesMotionAdapter", deliverable);
}

// A string motion over one second, linear, played once, from `start` to `end`.
template <class TRecord>
void SetStringMotion(TRecord& r, std::string_view start, std::string_view end, uint8_t scrambleMode = 0,
                     uint8_t richText = 0, uint32_t seed = 1, std::string_view custom = "") {
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.Core = MakeCore();
    SetText(r.StartValue, start);
    SetText(r.EndValue, end);
    r.Options.ScrambleMode = scrambleMode;
    r.Options.RichTextEnabled = richText;
    SetText(r.Options.CustomScrambleChars, custom);
    r.Options.RandomSeed = seed;
}

}  // namespace testing_support
