// String motions through the five string update entries of kovrelcore (and
// kovrelcore_dbg), run by the reference host as a parallel-for.
//
// Expected scramble characters are worked out here from the host's own hash
// (seed, then time, folded to 32 bits) and a reference xorshift generator, so
// the tests pin the seeding of each evaluation, not just its shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Runtime/Adapters/FixedStringMotionAdapters.h"
#include "Runtime/MotionOptions.h"
#include "host/FixedString.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"
#include "testing/TypedTestLists.h"
#include "testing/SeedFoldHash.h"

namespace {

using Kovrel::FixedString;
using Kovrel::MotionStatus;

using testing_support::MakeStringHarness;
using testing_support::SetStringMotion;
using testing_support::TextOf;

template <int N>
using Record = typename testing_support::StringMotionHarness<N>::Record;

// The N bytes a string of `text` holds: length, text, zero bytes.
template <int N>
std::vector<uint8_t> Bytes(std::string_view text) {
    std::vector<uint8_t> bytes(N, 0);
    bytes[0] = static_cast<uint8_t>(text.size());
    bytes[1] = static_cast<uint8_t>(text.size() >> 8);
    std::memcpy(bytes.data() + 2, text.data(), text.size());
    return bytes;
}

template <class T>
std::vector<uint8_t> BytesOf(const T& value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// --- reference generator -------------------------------------------------

uint32_t Step(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// The generator of an evaluation: the host hash of seed then time, folded,
// one step.
struct ReferenceRandom {
    uint32_t state;
    ReferenceRandom(uint32_t seed, double time) {
        Kovrel::Hash128 hash{0, 0};
        refhost::Host::DefaultHash(&seed, 0, 1, 4, &hash);
        refhost::Host::DefaultHash(&time, 0, 1, 8, &hash);
        const uint64_t x = hash.u64_0 ^ hash.u64_1;
        state = Step(static_cast<uint32_t>(x) ^ static_cast<uint32_t>(x >> 32));
    }
    // A generator constructed from `fold` itself.
    explicit ReferenceRandom(uint32_t fold) : state(Step(fold)) {}
    uint32_t NextInt(uint32_t n) {
        const uint64_t u = state;
        state = Step(state);
        return static_cast<uint32_t>((u * n) >> 32);
    }
    std::string Table(std::string_view table, int count) {
        std::string out;
        for (int k = 0; k < count; ++k) out.push_back(table[NextInt(static_cast<uint32_t>(table.size()))]);
        return out;
    }
};

constexpr std::string_view kUppercase = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kNumerals = "0123456789";

using testing_support::HashFunctionScope;

template <class T>
class StringMotionTest : public ::testing::Test {};
TYPED_TEST_SUITE(StringMotionTest, testing_support::StringCapacities, testing_support::CapacityNames);

// --- end to end ------------------------------------------------------------

// '' to 'Hello' over one second: 'He' and scramble characters at 0.4,
// 'Hello' and Completed at 1.0, then released with the element left alone.
TEST(StringMotionEndToEnd, RevealCompleteRelease) {
    struct Row {
        const char* name;
        uint8_t mode;
        uint32_t seed;
        const char* custom;
    };
    const Row rows[] = {
        {"no scramble", 0, 1, ""},
        {"uppercase", 1, 12345, ""},
        {"uppercase, seed 0", 1, 0, ""},
        {"custom two-byte characters", 5, 99, "\xCE\xB1\xCE\xB2\xCE\xB3"},  // 'αβγ'
        {"mode byte 9 passed on: U+0000", 9, 7, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto h = MakeStringHarness<32>();
        h.Resize(1);
        SetStringMotion(h.motions[0], "", "Hello", row.mode, 0, row.seed, row.custom);

        h.deltaTime[0] = 0.4;
        h.PoisonOutput();
        h.Run();
        EXPECT_EQ(h.motions[0].Core.Time, 0.4);
        EXPECT_EQ(h.motions[0].Core.Status, static_cast<uint8_t>(MotionStatus::Running));
        std::string expected = "He";
        ReferenceRandom random(row.seed, 0.4);
        if (row.mode == 1) expected += random.Table(kUppercase, 3);
        if (row.mode == 5) {
            const char* set[] = {"\xCE\xB1", "\xCE\xB2", "\xCE\xB3"};
            for (int k = 0; k < 3; ++k) expected += set[random.NextInt(3)];
        }
        if (row.mode == 9) expected += std::string(3, '\0');
        EXPECT_EQ(BytesOf(h.output[0]), Bytes<32>(expected));

        h.deltaTime[0] = 0.6;
        h.PoisonOutput();
        h.Run();
        EXPECT_EQ(h.motions[0].Core.Status, static_cast<uint8_t>(MotionStatus::Completed));
        EXPECT_EQ(BytesOf(h.output[0]), Bytes<32>("Hello"));
        EXPECT_TRUE(h.Completed().empty());

        h.PoisonOutput();
        h.Run();
        EXPECT_EQ(h.motions[0].Core.Status, static_cast<uint8_t>(MotionStatus::Released));
        EXPECT_EQ(h.Completed(), std::vector<int32_t>{0});
        EXPECT_EQ(BytesOf(h.output[0]), std::vector<uint8_t>(32, 0xCD)) << "the releasing run writes nothing";
    }
}

// The eased progress reaches the interpolation unclamped: InBack dips below
// 0, so one reveal position more than the text has is left to scramble.
TEST(StringMotionEndToEnd, ProgressIsNotClamped) {
    auto h = MakeStringHarness<32>();
    h.Resize(1);
    SetStringMotion(h.motions[0], "abcdefghij", "ABCDEFGHIJ", 3, 0, 5);
    h.motions[0].Core.Ease = static_cast<int32_t>(Kovrel::Ease::InBack);
    h.deltaTime[0] = 0.3;  // InBack(0.3) ~ -0.08: d = round(-0.8) = -1
    h.Run();
    ReferenceRandom random(5, 0.3);
    EXPECT_EQ(TextOf(h.output[0]), "abcdefghij" + random.Table(kNumerals, 11));
}

// --- options -----------------------------------------------------------------

// Bit 0 of RichTextEnabled picks the path: bytes 1 and 3 keep tags whole,
// 0 and 2 treat '<' and '>' as text.
TYPED_TEST(StringMotionTest, RichTextEnabledBitZero) {
    constexpr int N = TypeParam::value;
    auto h = MakeStringHarness<N>();
    const uint8_t bytes[] = {0, 1, 2, 3};
    h.Resize(4);
    for (int i = 0; i < 4; ++i) SetStringMotion(h.motions[i], "", "<b>Hello</b>", 0, bytes[i]);
    h.deltaTime[0] = 0.4;
    h.PoisonOutput();
    h.Run();
    EXPECT_EQ(BytesOf(h.output[0]), Bytes<N>("<b>He")) << "plain: 12 x 0.4 = 4.8 -> 5 characters";
    EXPECT_EQ(BytesOf(h.output[1]), Bytes<N>("<b>He</b>"));
    EXPECT_EQ(BytesOf(h.output[2]), Bytes<N>("<b>He"));
    EXPECT_EQ(BytesOf(h.output[3]), Bytes<N>("<b>He</b>"));
    EXPECT_EQ(refhost::Host::Instance().LastRunTempBlocksLeft(), 0);
}

// StartValue, EndValue and Options stay byte for byte as the host wrote them
// - bytes after the texts and the padding included - however often they run.
TYPED_TEST(StringMotionTest, InputsStayAsWritten) {
    constexpr int N = TypeParam::value;
    auto h = MakeStringHarness<N>();
    h.Resize(6);
    const char* ends[] = {"Hello", "<b>Hello</b> <i>world</i>", "a < b", "", "\xC3\xA9t\xC3\xA9", "</x>abc"};
    for (int i = 0; i < 6; ++i) {
        Record<N>& r = h.motions[i];
        SetStringMotion(r, i % 2 ? "start text" : "", ends[i], static_cast<uint8_t>(i), static_cast<uint8_t>(i & 1),
                     0xA5A5u * static_cast<uint32_t>(i), "xyz");
        // Garbage where no text is: after each terminator and in the padding.
        for (auto* s : {&r.StartValue, &r.EndValue}) {
            for (size_t k = s->utf8LengthInBytes + 1; k < sizeof(s->bytes); ++k) s->bytes[k] = static_cast<uint8_t>(k * 7 + i);
        }
        for (size_t k = 4; k < sizeof(r.Options.CustomScrambleChars.bytes); ++k) r.Options.CustomScrambleChars.bytes[k] = 0xEE;
        r.Options.padding[0] = 0x5A;
        r.Options.padding[1] = 0xA5;
        r.Core.KeepAfterCompletion = static_cast<uint8_t>(i % 3 == 0);
        r.Core.Loops = i % 3 == 1 ? -1 : 1;
    }
    std::vector<std::vector<uint8_t>> before;
    for (const Record<N>& r : h.motions) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&r);
        before.emplace_back(raw + 88, raw + sizeof(r));
    }
    h.deltaTime[0] = 0.07;
    for (int run = 0; run < 40; ++run) h.Run();
    for (size_t i = 0; i < h.motions.size(); ++i) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&h.motions[i]);
        EXPECT_EQ(std::vector<uint8_t>(raw + 88, raw + sizeof(Record<N>)), before[i]) << "record " << i;
    }
}

// Each evaluated motion writes all N bytes of its element: the text, then
// zero bytes to the end, over a poisoned output.
TYPED_TEST(StringMotionTest, WritesAllBytesOfTheElement) {
    constexpr int N = TypeParam::value;
    const std::string full(N - 3, 'x');
    struct Row {
        std::string start, end;
        uint8_t richText;
        std::string expected;  // at progress 0.5
    };
    const std::vector<Row> rows = {
        {"", "", 0, ""},
        {"", "", 1, ""},
        {"abcd", "WXYZ", 0, "WXcd"},
        {"", "<i>abcd</i>", 1, "<i>ab</i>"},
        {full, full, 0, full},  // a full string: the terminator is the element's last byte
        {full, full, 1, full},
    };
    auto h = MakeStringHarness<N>();
    h.Resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) SetStringMotion(h.motions[i], rows[i].start, rows[i].end, 0, rows[i].richText);
    h.deltaTime[0] = 0.5;
    h.PoisonOutput();
    h.Run();
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(BytesOf(h.output[i]), Bytes<N>(rows[i].expected)) << "row " << i;
}

// --- a hash that folds to 0 ---------------------------------------------------

// A hash that folds to zero for one seed, and is the host's for all others.
constexpr uint32_t kZeroFoldSeed = 0xDEADu;
constexpr auto ZeroFoldHash = &testing_support::FoldForSeed<kZeroFoldSeed, 0u>;

// A zero fold is valid input: that motion scrambles from a generator seeded
// with the fixed 0x9E3779B9, without abort, and the rest of the range is
// updated, at every capacity, plain and rich, in both core libraries.
TYPED_TEST(StringMotionTest, ZeroSeedFoldScramblesFromTheFixedSeed) {
    constexpr int N = TypeParam::value;
    for (const char* deliverable : {"kovrelcore", "kovrelcore_dbg"}) {
        for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(std::string(deliverable) + ", scramble mode " + std::to_string(mode));
            auto h = MakeStringHarness<N>(deliverable);
            h.Resize(3);
            for (int i = 0; i < 3; ++i) SetStringMotion(h.motions[i], "", "Hello", mode, static_cast<uint8_t>(i & 1), 5);
            h.motions[1].Options.RandomSeed = kZeroFoldSeed;
            h.deltaTime[0] = 0.4;
            h.PoisonOutput();
            {
                HashFunctionScope hash(ZeroFoldHash);
                h.Run({.workers = 1, .rangeSize = 3});
            }
            const std::string scrambled = mode == 1 ? ReferenceRandom(5, 0.4).Table(kUppercase, 3) : "";
            const std::string fixed = mode == 1 ? ReferenceRandom(0x9E3779B9u).Table(kUppercase, 3) : "";
            EXPECT_EQ(BytesOf(h.output[0]), Bytes<N>("He" + scrambled));
            EXPECT_EQ(BytesOf(h.output[1]), Bytes<N>("He" + fixed)) << "the fixed seed's draws";
            EXPECT_EQ(BytesOf(h.output[2]), Bytes<N>("He" + scrambled)) << "the range goes on";
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(h.motions[i].Core.Status, static_cast<uint8_t>(MotionStatus::Running)) << i;
            }
            EXPECT_EQ(refhost::Host::Instance().LastRunTempBlocksLeft(), 0);
        }
    }
}

// --- many workers ---------------------------------------------------------------

// A scene of rich-text motions: texts from words, tags and two-byte
// characters up to the capacity, every scramble mode, seeds and start times
// spread, some kept after completion; the second half repeats the first.
template <int N>
void FillScene(std::vector<Record<N>>& motions, uint32_t seed) {
    const char* tokens[] = {"Hello", " ", "<b>", "</b>", "<color=#ff0>", "</color>", "\xC3\xA9", "<br>", "wor", "<", ">", "ld"};
    auto next = [&seed] { return seed = Step(seed); };
    auto text = [&](size_t limit) {
        std::string s;
        for (;;) {
            const char* token = tokens[next() % 12];
            if (s.size() + std::strlen(token) > limit) return s;
            s += token;
        }
    };
    const size_t half = motions.size() / 2;
    for (size_t i = 0; i < half; ++i) {
        Record<N>& r = motions[i];
        // Some texts fill the capacity; at 4096 bytes those parse into lists of
        // a thousand symbols of 4 KiB each, so they are kept few there.
        const uint32_t longOneIn = N == 4096 ? 16 : 4;
        const size_t limit = (next() % longOneIn == 0) ? N - 3 : std::min<size_t>(N - 3, 40);
        const std::string start = next() % 3 == 0 ? "" : text(limit);
        const std::string end = text(limit);
        SetStringMotion(r, start, end, static_cast<uint8_t>(next() % 7), static_cast<uint8_t>(next() % 2 ? 1 : 3),
                     next(), "\xCE\xB1z\xCE\xB3");
        r.Core.Time = static_cast<double>(next() % 1000) / 997.0 - 0.1;
        r.Core.Duration = 0.5f + static_cast<float>(next() % 5) * 0.25f;
        r.Core.Ease = static_cast<int32_t>(next() % 31);
        r.Core.KeepAfterCompletion = static_cast<uint8_t>(next() % 4 == 0);
        motions[half + i] = r;
    }
}

TYPED_TEST(StringMotionTest, ManyWorkersMatchOneWorkerAndFreeAllTempMemory) {
    constexpr int N = TypeParam::value;
    const size_t count = N == 4096 ? 256 : 2000;
    auto one = MakeStringHarness<N>();
    auto many = MakeStringHarness<N>();
    one.Resize(count);
    many.Resize(count);
    FillScene<N>(one.motions, 0xC0FFEEu + N);
    many.motions = one.motions;

    auto& host = refhost::Host::Instance();
    refhost::RunOptions single;
    single.workers = 1;
    refhost::RunOptions all;
    all.rangeSize = 3;  // many small ranges: workers interleave
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        one.deltaTime[0] = many.deltaTime[0] = 0.125 * (run + 1);
        one.PoisonOutput();
        many.PoisonOutput();
        const int64_t liveBefore = host.Stats(2).liveBlocks;
        one.Run(single);
        EXPECT_EQ(host.LastRunTempBlocksLeft(), 0);
        many.Run(all);
        EXPECT_EQ(host.LastRunTempBlocksLeft(), 0);
        EXPECT_EQ(host.Stats(2).liveBlocks, liveBefore);

        ASSERT_EQ(std::memcmp(one.output.data(), many.output.data(), count * N), 0);
        ASSERT_EQ(std::memcmp(static_cast<const void*>(one.motions.data()), static_cast<const void*>(many.motions.data()),
                              count * sizeof(Record<N>)), 0);
        EXPECT_EQ(one.Completed(), many.Completed());
        for (size_t i = 0; i < count / 2; ++i) {
            ASSERT_EQ(std::memcmp(&many.output[i], &many.output[count / 2 + i], N), 0) << "identical records " << i;
        }
    }
}

TYPED_TEST(StringMotionTest, OptimisedAndDebugDeliverablesAgree) {
    constexpr int N = TypeParam::value;
    const size_t count = N == 4096 ? 200 : 1000;
    auto core = MakeStringHarness<N>("kovrelcore");
    auto dbg = MakeStringHarness<N>("kovrelcore_dbg");
    core.Resize(count);
    dbg.Resize(count);
    FillScene<N>(core.motions, 0xBADC0DEu + N);
    dbg.motions = core.motions;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        core.deltaTime[0] = dbg.deltaTime[0] = 0.2 * (run + 1);
        core.PoisonOutput();
        dbg.PoisonOutput();
        core.Run();
        dbg.Run();
        ASSERT_EQ(std::memcmp(core.output.data(), dbg.output.data(), count * N), 0);
        ASSERT_EQ(std::memcmp(static_cast<const void*>(core.motions.data()), static_cast<const void*>(dbg.motions.data()),
                              count * sizeof(Record<N>)), 0);
        EXPECT_EQ(core.Completed(), dbg.Completed());
    }
}

}  // namespace
