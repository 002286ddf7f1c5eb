// Soak of all 21 update entries: motions in random states (every status byte,
// flags, time kinds, speeds, delays, loop counts and types, eases with and
// without curves, values with NaN payloads and infinities, random options and
// rich texts), run on every worker run after run and compared after each run,
// byte for byte, with a single-worker run of an identical copy: records,
// outputs and the set of released indices. The same binary with the same
// inputs must give the same bytes whatever the workers and ranges, NaN
// payloads included.
//
// Short by default (KOVREL_SOAK_MOTIONS=20000 motions per entry,
// KOVREL_SOAK_RUNS=5 runs: a few seconds). A manual long run:
//
//   KOVREL_SOAK_MOTIONS=1000000 KOVREL_SOAK_RUNS=100 ./soak_test
//
// Further knobs: KOVREL_SOAK_SEED (another random scene; the seed in use is
// printed) and KOVREL_SOAK_DELIVERABLE (e.g. kovrelcore_dbg). String entries
// run motions x 32 / N records (at least 64), since a 4096-byte motion record
// is 8 KiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "refhost/ReferenceHost.h"
#include "testing/RandomMotions.h"
#include "testing/UpdateJobHarness.h"
#include "testing/SplitMix64.h"
#include "testing/TestCurve.h"
#include "testing/TypedTestLists.h"

namespace {

using Kovrel::FixedString;
using Kovrel::MotionStatus;
using refhost::Host;
using testing_support::Key;
using testing_support::SplitMix64;
using testing_support::TestCurve;
using testing_support::UpdateJobHarness;
using namespace testing_support;

// --- configuration -------------------------------------------------------------

int64_t EnvInt(const char* name, int64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    // Base 0 lets the text choose its radix: 0x50A4 is read as hexadecimal and a leading 0 means
    // octal, so 010 gives 8.
    const long long value = std::strtoll(text, &end, 0);
    // The whole text must be a number above zero. "20000x", "0" and "-5" all give the fallback, so
    // a seed of 0 cannot be asked for through the environment. A number too large for 64 bits is
    // clamped by strtoll to the largest value and accepted.
    return (end != nullptr && *end == '\0' && value > 0) ? value : fallback;
}

// Settings shared by every test of the process, taken from the environment with a default for
// each.
struct SoakConfig {
    int64_t motions;
    int64_t runs;
    uint64_t seed;
    std::string deliverable;
};

const SoakConfig& Config() {
    // A function-local static runs the lambda once, on the first call. The environment is
    // therefore read once, the line below is printed once, and later tests get the same settings
    // even if the environment changes.
    static const SoakConfig config = [] {
        SoakConfig c;
        c.motions = EnvInt("KOVREL_SOAK_MOTIONS", 20000);
        c.runs = EnvInt("KOVREL_SOAK_RUNS", 5);
        c.seed = static_cast<uint64_t>(EnvInt("KOVREL_SOAK_SEED", 0x50A4));
        const char* deliverable = std::getenv("KOVREL_SOAK_DELIVERABLE");
        c.deliverable = deliverable != nullptr && *deliverable != '\0' ? deliverable : "kovrelcore";
        std::printf("soak: %lld motions per entry, %lld runs, seed %llu, %s\n", static_cast<long long>(c.motions),
                    static_cast<long long>(c.runs), static_cast<unsigned long long>(c.seed), c.deliverable.c_str());
        return c;
    }();
    return config;
}

// --- comparison ---------------------------------------------------------------------------

const char* CoreFieldAt(size_t offset) {
    struct Field {
        size_t begin;
        const char* name;
    };
    // The offsets must follow the layout of the motion core and stay in ascending order, since the
    // search below keeps the last entry that starts at or before the offset. Offset 30 passes 28
    // but not 32 and gives "Ease".
    static const Field kFields[] = {{0, "Status"}, {1, "PreviousStatus"}, {2, "KeepAfterCompletion"},
                                    {3, "SkipUpdate"}, {4, "CompletedLoops"}, {6, "PreviousCompletedLoops"},
                                    {8, "Time"}, {16, "Speed"}, {20, "unused"}, {24, "Duration"}, {28, "Ease"},
                                    {32, "AnimationCurve"}, {72, "TimeKind"}, {73, "unused"}, {76, "Delay"},
                                    {80, "Loops"}, {84, "DelayType"}, {85, "LoopType"}, {86, "tail"}};
    const char* name = "?";
    for (const Field& f : kFields)
        if (offset >= f.begin) name = f.name;
    return name;
}

std::string HexBytes(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i != 0 && i % 4 == 0) s += ' ';
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// The first difference between two arrays of T, described; empty if none.
template <class T>
std::string FirstDifference(const std::vector<T>& one, const std::vector<T>& many, const char* what, bool isRecord) {
    const size_t stride = sizeof(T);
    const auto* a = reinterpret_cast<const uint8_t*>(one.data());
    const auto* b = reinterpret_cast<const uint8_t*>(many.data());
    // The comparison is on bytes, not values: identical NaNs count as equal, while 0.0 and -0.0
    // differ. Both arrays must have the same length, as the size of the first one is used for
    // both.
    if (std::memcmp(a, b, one.size() * stride) == 0) return {};
    for (size_t i = 0; i < one.size(); ++i) {
        const uint8_t* x = a + i * stride;
        const uint8_t* y = b + i * stride;
        // Past this line the two elements are known to differ, so the search for the first
        // differing byte needs no bound of its own.
        if (std::memcmp(x, y, stride) == 0) continue;
        size_t offset = 0;
        while (x[offset] == y[offset]) ++offset;
        std::ostringstream out;
        out << what << " " << i << " differs at byte " << offset;
        if (isRecord && offset < 88) out << " (Core." << CoreFieldAt(offset) << ")";
        // Rounds down to a 4-byte boundary: byte 22 belongs to the word at 20. A word cut off by
        // the end of the element is not tested for NaN.
        const size_t word = offset & ~size_t{3};
        if (word + 4 <= stride) {
            float fx;
            float fy;
            std::memcpy(&fx, x + word, 4);
            std::memcpy(&fy, y + word, 4);
            if (std::isnan(fx) && std::isnan(fy)) out << "; both words are NaN with different payloads: a real finding";
        }
        // The dump shows up to 24 bytes, starting 8 before the differing word and cut at both ends
        // of the element. For word 20 it covers bytes 12 to 35.
        const size_t from = word >= 8 ? word - 8 : 0;
        const size_t count = std::min<size_t>(24, stride - from);
        out << "\n  one worker:   +" << from << ": " << HexBytes(x + from, count)
            << "\n  all workers:  +" << from << ": " << HexBytes(y + from, count);
        return out.str();
    }
    return {};
}

// --- the soak ----------------------------------------------------------------------------------

template <class K>
class Soak : public ::testing::Test {};

TYPED_TEST_SUITE(Soak, testing_support::AllEntryKinds, testing_support::EntryKindNames);

TYPED_TEST(Soak, AllWorkersMatchOneWorkerRunForRun) {
    using K = TypeParam;
    using Record = typename K::Record;
    constexpr bool kString = IsFixedString<typename K::Value>::value;
    const SoakConfig& config = Config();
    Host& host = Host::Instance();

    size_t count = static_cast<size_t>(config.motions);
    if constexpr (kString) count = std::max<size_t>(64, count * 32 / sizeof(typename K::Value));

    // The kind's own stream (seed and FNV-1a of the adapter name): each entry
    // gets the same scene whichever entries run.
    uint64_t stream = 0xcbf29ce484222325ull;
    for (const char* p = K::kAdapter; *p != '\0'; ++p) stream = (stream ^ static_cast<uint8_t>(*p)) * 0x100000001b3ull;
    SplitMix64 rng(config.seed ^ stream);
    const std::vector<TestCurve> curves = MakeCurves(rng);

    typename K::Harness one(K::kAdapter, config.deliverable);
    typename K::Harness many(K::kAdapter, config.deliverable);
    one.Resize(count);
    many.Resize(count);
    for (Record& r : one.motions) r = RandomRecord<K>(rng, curves);
    many.motions = one.motions;

    refhost::RunOptions single;
    single.workers = 1;
    const int64_t tempBefore = host.Stats(2).liveBlocks;
    size_t totalWritten = 0;
    size_t totalReleased = 0;
    for (int64_t run = 0; run < config.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " of " + std::to_string(config.runs));
        const double kNaN = std::nan("");
        const double deltaTime[3] = {
            rng.Chance(0.9f) ? static_cast<double>(rng.Range(0.0f, 0.4f)) : static_cast<double>(rng.Range(-0.5f, 0.0f)),
            static_cast<double>(rng.Range(0.0f, 1.0f)),
            rng.Chance(0.9f) ? static_cast<double>(rng.Range(0.0f, 0.05f)) : Pick<double>(rng, {kNaN, 1e6, -1e6})};
        for (int k = 0; k < 3; ++k) one.deltaTime[k] = many.deltaTime[k] = deltaTime[k];

        const uint8_t poison = static_cast<uint8_t>(0xC0 + run % 16);
        one.PoisonOutput(poison);
        many.PoisonOutput(poison);
        one.ClearCompleted();
        many.ClearCompleted();
        refhost::RunOptions all;
        all.rangeSize = Pick<int32_t>(rng, {0, 0, 1, 3, 17, 64, 256, static_cast<int32_t>(count)});

        try {
            one.Run(single);
            many.Run(all);
        } catch (const refhost::HostAbort& abort) {
            FAIL() << "the soak run aborted: " << abort.what();
        }
        if constexpr (kString) {
            ASSERT_EQ(host.LastRunTempBlocksLeft(), 0) << "temporary memory left by a run";
        }

        const std::string records = FirstDifference(one.motions, many.motions, "record", true);
        ASSERT_TRUE(records.empty()) << "range size " << all.rangeSize << ": " << records;
        const std::string outputs = FirstDifference(one.output, many.output, "output", false);
        ASSERT_TRUE(outputs.empty()) << "range size " << all.rangeSize << ": " << outputs;
        ASSERT_EQ(one.Completed(), many.Completed()) << "released indices";
        const std::vector<int32_t> inOrder = one.CompletedInOrder();
        ASSERT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end())) << "one worker, one range order: ascending";

        // Not a vacuous run: a fair share of the motions is evaluated.
        size_t written = 0;
        for (const auto& value : one.output) {
            const auto* p = reinterpret_cast<const uint8_t*>(&value);
            written += std::any_of(p, p + sizeof(value), [poison](uint8_t b) { return b != poison; }) ? 1 : 0;
        }
        EXPECT_GT(written, count / 10) << "outputs written";
        totalWritten += written;
        totalReleased += inOrder.size();

        // The host restarts a few motions between runs, the same in both copies.
        for (size_t i = 0; i < count; ++i) {
            if (rng.Chance(0.03f)) many.motions[i] = one.motions[i] = RandomRecord<K>(rng, curves);
        }
    }
    EXPECT_EQ(host.Stats(2).liveBlocks, tempBefore);
    EXPECT_GT(totalReleased, 0u);
    std::printf("%s: %zu motions, %zu outputs written, %zu released\n", K::kAdapter, count, totalWritten,
                totalReleased);
}

}  // namespace
