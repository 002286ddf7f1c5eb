// EaseUtility::EaseGroups: slots filed under many eases (and the identities)
// come back from Run exactly as the one-value dispatcher eases them, for
// bucket sizes that fill whole lane passes and that leave a partial one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/EaseUtility.h"
#include "testing/SplitMix64.h"

namespace {

using Kovrel::Ease;
using Kovrel::EaseUtility::EaseGroups;
using testing_support::SplitMix64;

uint32_t Bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
}

constexpr int kCapacity = 256;

// Fills `filled` of the kCapacity slots with random progress and eases
// drawn from `eases`, runs the groups, and compares every slot.
void ExpectGroupsMatchTheDispatcher(SplitMix64& rng, int filled, const std::vector<int32_t>& eases) {
    static EaseGroups<kCapacity> groups;  // 16 KB: off the test's stack
    groups.Clear();
    float values[kCapacity];
    float expected[kCapacity];
    for (int slot = 0; slot < kCapacity; ++slot) {
        values[slot] = rng.Range(-0.25f, 1.25f);
        expected[slot] = values[slot];  // unfiled slots stay as they are
    }
    for (int slot = 0; slot < filled; ++slot) {
        const Ease ease = static_cast<Ease>(eases[rng.Int(0, static_cast<int32_t>(eases.size()) - 1)]);
        if (rng.Chance(0.05f)) values[slot] = rng.Chance(0.5f) ? 0.0f : 1.0f;
        expected[slot] = Kovrel::EaseUtility::Evaluate(values[slot], ease);
        groups.Add(slot, ease);
    }
    groups.Run(values);
    for (int slot = 0; slot < kCapacity; ++slot) {
        // A NaN result (circ eases outside [0, 1]) by NaN-ness: its sign and
        // payload follow the operand order of the lane or one-value code.
        if (std::isnan(expected[slot])) {
            ASSERT_TRUE(std::isnan(values[slot])) << "slot " << slot << " of " << filled;
        } else {
            ASSERT_EQ(Bits(values[slot]), Bits(expected[slot])) << "slot " << slot << " of " << filled;
        }
    }
}

TEST(EaseGroups, EverySlotAsTheDispatcherEasesIt) {
    std::vector<int32_t> all;
    for (int32_t e = -2; e <= 33; ++e) all.push_back(e);
    all.push_back(1000);
    SplitMix64 rng(0xE45E);
    for (int filled : {0, 1, 7, 8, 9, 63, 200, kCapacity}) {
        for (int round = 0; round < 20; ++round) ExpectGroupsMatchTheDispatcher(rng, filled, all);
    }
}

TEST(EaseGroups, OneBucketFillsManyPasses) {
    SplitMix64 rng(0xB0C1);
    for (int32_t e : {1, 17, 24, 30}) {
        for (int filled : {8, 15, 16, 17, kCapacity - 1, kCapacity}) ExpectGroupsMatchTheDispatcher(rng, filled, {e});
    }
}

// Add8 files the lanes of a mask, eight slots at a time; the other lanes'
// slots keep their values.
TEST(EaseGroups, Add8FilesTheMaskedLanes) {
    static EaseGroups<kCapacity> groups;
    SplitMix64 rng(0xADD8);
    for (int round = 0; round < 50; ++round) {
        groups.Clear();
        float values[kCapacity];
        float expected[kCapacity];
        for (int first = 0; first < kCapacity; first += 8) {
            alignas(32) int32_t eases[8];
            const uint32_t lanes = static_cast<uint32_t>(rng.Int(0, 255));
            for (int k = 0; k < 8; ++k) {
                const int slot = first + k;
                eases[k] = rng.Chance(0.1f) ? rng.Int(-3, 40) : rng.Int(1, round % 3 == 0 ? 2 : 30);
                values[slot] = rng.Range(0.0f, 1.0f);
                expected[slot] = ((lanes >> k) & 1u) != 0
                                     ? Kovrel::EaseUtility::Evaluate(values[slot], static_cast<Ease>(eases[k]))
                                     : values[slot];
            }
            groups.Add8(first, _mm256_load_si256(reinterpret_cast<const __m256i*>(eases)), lanes);
        }
        groups.Run(values);
        for (int slot = 0; slot < kCapacity; ++slot) {
            ASSERT_EQ(Bits(values[slot]), Bits(expected[slot])) << "round " << round << ", slot " << slot;
        }
    }
}

}  // namespace
