// Recorded scene hashes: one per update entry and core library.
//
// Each entry runs a fixed random scene (the soak's generator: every status
// byte, clock case, loop and delay type, rounding mode, punch and shake
// options, scramble mode, rich and plain text, NaN and infinite fields) for
// several frames on all workers, restarting a few motions between frames.
// After every frame the records (without the curve's host addresses), the
// outputs and the sorted set of released indices go into an FNV-1a hash,
// which must equal the value recorded here. A change of any result bit of
// any entry shows as a changed hash; the failure prints the observed row.
//
// Both core libraries must give the recorded hash. NaN results go into the
// hash as one canonical NaN: when two different NaN operands meet, the
// payload of the result follows operand order, which the optimiser (or a
// sanitizer's instrumentation) may swap, so payloads are not part of the
// contract. Every other bit is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "refhost/ReferenceHost.h"
#include "testing/RandomMotions.h"
#include "testing/TypedTestLists.h"

namespace {

using namespace testing_support;

struct RecordedHash {
    std::string_view adapter;
    uint64_t hash;
};

// clang-format off
constexpr RecordedHash kRecorded[] = {
    {"FloatMotionAdapter",                0x85923C8E532700E2ull},
    {"DoubleMotionAdapter",               0xB5976EAF7491D937ull},
    {"IntMotionAdapter",                  0x8E96A7C665A68CAEull},
    {"LongMotionAdapter",                 0x0D09A6E4F216082Aull},
    {"Vector2MotionAdapter",              0xA3CDC90962FDF34Aull},
    {"Vector3MotionAdapter",              0x8DD581184ACA4802ull},
    {"Vector4MotionAdapter",              0xCFD2E3A118A3FFF7ull},
    {"QuaternionMotionAdapter",           0xBFD67BA8EE4FAC2Bull},
    {"ColorMotionAdapter",                0xD3F80FFDCFCD0C7Full},
    {"RectMotionAdapter",                 0x047EA486664A3DE2ull},
    {"FloatPunchMotionAdapter",           0xBAF96D3C8DBC2219ull},
    {"Vector2PunchMotionAdapter",         0x074724E3D4D40055ull},
    {"Vector3PunchMotionAdapter",         0x1C3BF2DB8D80CD3Full},
    {"FloatShakeMotionAdapter",           0x7FCFE498FFFF5745ull},
    {"Vector2ShakeMotionAdapter",         0x8F8191E8FE25DC25ull},
    {"Vector3ShakeMotionAdapter",         0x6E1E1C9DFAC5B933ull},
    {"FixedString32BytesMotionAdapter",   0xE6EF018CA554BC80ull},
    {"FixedString64BytesMotionAdapter",   0xA37933E354A521D1ull},
    {"FixedString128BytesMotionAdapter",  0xEDC84BBA06417516ull},
    {"FixedString512BytesMotionAdapter",  0xE48300BF31454947ull},
    {"FixedString4096BytesMotionAdapter", 0x8B7B9AFC06F97928ull},
};
// clang-format on

struct Fnv1a {
    uint64_t value = 0xCBF29CE484222325ull;
    void Mix(const void* data, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i) value = (value ^ p[i]) * 0x100000001B3ull;
    }
};

// NaN floats and doubles as the default quiet NaN, in place.
inline void CanonicalNaN(float& v) {
    if (std::isnan(v)) v = std::numeric_limits<float>::quiet_NaN();
}
inline void CanonicalNaN(double& v) {
    if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
}
template <class Value>
void CanonicalNaNs(Value& value) {
    if constexpr (std::is_same_v<Value, double>) {
        CanonicalNaN(value);
    } else if constexpr (std::is_floating_point_v<Value> || std::is_class_v<Value>) {
        if constexpr (!IsFixedString<Value>::value) {
            static_assert(sizeof(Value) % sizeof(float) == 0, "float components");
            float components[sizeof(Value) / sizeof(float)];
            std::memcpy(components, &value, sizeof(Value));
            for (float& c : components) CanonicalNaN(c);
            std::memcpy(static_cast<void*>(&value), components, sizeof(Value));
        }
    }
}

constexpr size_t kPlainMotions = 3000;
constexpr int kFrames = 8;

template <class K>
uint64_t RunSceneHash(const std::string& deliverable) {
    using Record = typename K::Record;
    using Value = typename K::Value;
    constexpr bool kString = IsFixedString<Value>::value;

    size_t count = kPlainMotions;
    if constexpr (kString) count = std::max<size_t>(64, kPlainMotions * 32 / sizeof(Value));

    // The entry's own stream: the same scene whichever entries run.
    Fnv1a stream;
    stream.Mix(K::kAdapter, std::strlen(K::kAdapter));
    SplitMix64 rng(0x5CE7E ^ stream.value);
    const std::vector<TestCurve> curves = MakeCurves(rng);

    typename K::Harness h(K::kAdapter, deliverable);
    h.Resize(count);
    for (Record& r : h.motions) r = RandomRecord<K>(rng, curves);

    Fnv1a hash;
    for (int frame = 0; frame < kFrames; ++frame) {
        const double deltaTime[3] = {
            rng.Chance(0.9f) ? static_cast<double>(rng.Range(0.0f, 0.4f)) : static_cast<double>(rng.Range(-0.5f, 0.0f)),
            static_cast<double>(rng.Range(0.0f, 1.0f)),
            rng.Chance(0.9f) ? static_cast<double>(rng.Range(0.0f, 0.05f)) : Pick<double>(rng, {std::nan(""), 1e6, -1e6})};
        for (int k = 0; k < 3; ++k) h.deltaTime[k] = deltaTime[k];

        h.PoisonOutput(static_cast<uint8_t>(0xC0 + frame));
        h.ClearCompleted();
        refhost::RunOptions options;
        options.rangeSize = Pick<int32_t>(rng, {0, 1, 7, 64, static_cast<int32_t>(count)});
        h.Run(options);

        for (Record record : h.motions) {
            std::memset(static_cast<void*>(&record.Core.AnimationCurve), 0, sizeof(record.Core.AnimationCurve));
            CanonicalNaN(record.Core.Time);
            hash.Mix(&record, sizeof(record));
        }
        for (Value value : h.output) {
            CanonicalNaNs(value);
            hash.Mix(&value, sizeof(value));
        }
        const std::vector<int32_t> released = h.Completed();
        const uint64_t releasedCount = released.size();
        hash.Mix(&releasedCount, sizeof(releasedCount));
        hash.Mix(released.data(), released.size() * sizeof(int32_t));

        for (size_t i = 0; i < count; ++i) {
            if (rng.Chance(0.03f)) h.motions[i] = RandomRecord<K>(rng, curves);
        }
    }
    return hash.value;
}

std::string Hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%016" PRIX64 "ull", v);
    return text;
}

template <class K>
class SceneHash : public ::testing::Test {};
TYPED_TEST_SUITE(SceneHash, AllEntryKinds, EntryKindNames);

TYPED_TEST(SceneHash, MatchesTheRecordedValueInBothCoreLibraries) {
    const auto row = std::find_if(std::begin(kRecorded), std::end(kRecorded),
                                  [](const RecordedHash& r) { return r.adapter == TypeParam::kAdapter; });
    for (const char* deliverable : {"kovrelcore", "kovrelcore_dbg"}) {
        const uint64_t hash = RunSceneHash<TypeParam>(deliverable);
        const std::string observed = std::string("{\"") + TypeParam::kAdapter + "\", " + Hex(hash) + "},";
        ASSERT_NE(row, std::end(kRecorded)) << "no recorded hash; observed " << observed;
        EXPECT_EQ(hash, row->hash) << deliverable << ": observed " << observed;
    }
}

}  // namespace
