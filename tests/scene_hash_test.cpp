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
// Where the two libraries' hashes differ, the difference is the sign or
// payload of NaN results only: when two different NaN operands meet, the
// result's payload follows operand order, which the optimiser may swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "refhost/ReferenceHost.h"
#include "testing/RandomMotions.h"

namespace {

using namespace testing_support;

struct RecordedHashes {
    std::string_view adapter;
    uint64_t kovrelcore;
    uint64_t kovrelcoreDbg;
};

// clang-format off
constexpr RecordedHashes kRecorded[] = {
    {"FloatMotionAdapter",                0xF2D9DBF583D5B5AEull, 0x3CA45E608BF6700Cull},
    {"DoubleMotionAdapter",               0xB22426A02B2118F6ull, 0xD1EC60273B32269Aull},
    {"IntMotionAdapter",                  0x889F82B201C61302ull, 0x889F82B201C61302ull},
    {"LongMotionAdapter",                 0x7AE61C857BF087D5ull, 0x7AE61C857BF087D5ull},
    {"Vector2MotionAdapter",              0x163F064BE285767Full, 0x163F064BE285767Full},
    {"Vector3MotionAdapter",              0x19F35736FD8C80F3ull, 0x19F35736FD8C80F3ull},
    {"Vector4MotionAdapter",              0xF2F90D97CE7C0572ull, 0xF2F90D97CE7C0572ull},
    {"QuaternionMotionAdapter",           0x178C84DE7B20AD55ull, 0x178C84DE7B20AD55ull},
    {"ColorMotionAdapter",                0xF65CC76C439FB799ull, 0xF65CC76C439FB799ull},
    {"RectMotionAdapter",                 0x84DECE9DB7D75C95ull, 0x84DECE9DB7D75C95ull},
    {"FloatPunchMotionAdapter",           0xCF9D0BF15EEE9CD0ull, 0x69B0C6BA61BF3D00ull},
    {"Vector2PunchMotionAdapter",         0x113AC53837306C2Bull, 0x113AC53837306C2Bull},
    {"Vector3PunchMotionAdapter",         0x3481E8E194D1DEB7ull, 0x678B67C739CD7173ull},
    {"FloatShakeMotionAdapter",           0x500CB0D83329B14Eull, 0xAA42C59C0A21E59Aull},
    {"Vector2ShakeMotionAdapter",         0xF077E0775B486D2Full, 0x2F04C145B415C06Full},
    {"Vector3ShakeMotionAdapter",         0x9F33332B61130FE0ull, 0x9F33332B61130FE0ull},
    {"FixedString32BytesMotionAdapter",   0xB7175E12D847C2F2ull, 0xB7175E12D847C2F2ull},
    {"FixedString64BytesMotionAdapter",   0xCFD82B2CB9D6762Dull, 0xCFD82B2CB9D6762Dull},
    {"FixedString128BytesMotionAdapter",  0x5FF163244A05E97Aull, 0x5FF163244A05E97Aull},
    {"FixedString512BytesMotionAdapter",  0x7F35D924C6464C47ull, 0x7F35D924C6464C47ull},
    {"FixedString4096BytesMotionAdapter", 0xD858AC3B1378B728ull, 0xD858AC3B1378B728ull},
};
// clang-format on

struct Fnv1a {
    uint64_t value = 0xCBF29CE484222325ull;
    void Mix(const void* data, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i) value = (value ^ p[i]) * 0x100000001B3ull;
    }
};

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
            hash.Mix(&record, sizeof(record));
        }
        hash.Mix(h.output.data(), h.output.size() * sizeof(Value));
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
    const uint64_t core = RunSceneHash<TypeParam>("kovrelcore");
    const uint64_t dbg = RunSceneHash<TypeParam>("kovrelcore_dbg");
    const auto row = std::find_if(std::begin(kRecorded), std::end(kRecorded),
                                  [](const RecordedHashes& r) { return r.adapter == TypeParam::kAdapter; });
    const std::string observed = std::string("{\"") + TypeParam::kAdapter + "\", " + Hex(core) + ", " + Hex(dbg) + "},";
    ASSERT_NE(row, std::end(kRecorded)) << "no recorded hashes; observed " << observed;
    EXPECT_EQ(core, row->kovrelcore) << "kovrelcore: observed " << observed;
    EXPECT_EQ(dbg, row->kovrelcoreDbg) << "kovrelcore_dbg: observed " << observed;
}

}  // namespace
