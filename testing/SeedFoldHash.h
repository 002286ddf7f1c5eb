// Host hashes for tests of the generator a shake or string evaluation builds
// from the fold of hash(seed, time):
//
//   HashFunctionScope scope(&FoldForSeed<seed, fold>);
//
// installs, for the scope, the host's own hash except that `seed` folds to
// `fold` at every time: the seed append leaves a mark, and the time append
// after the mark gives the hash {fold, 0}, whose fold (xor of the 64-bit
// halves, then of the 32-bit halves) is `fold`.
#pragma once

#include <cstdint>

#include "refhost/ReferenceHost.h"

namespace testing_support {

// Sets a hash function for the scope of a test and restores the host's.
struct HashFunctionScope {
    explicit HashFunctionScope(refhost::HashFunction f) { refhost::Host::Instance().SetHashFunction(f); }
    ~HashFunctionScope() { refhost::Host::Instance().SetHashFunction(nullptr); }
    HashFunctionScope(const HashFunctionScope&) = delete;
    HashFunctionScope& operator=(const HashFunctionScope&) = delete;
};

inline constexpr uint64_t kSeedFoldMark = 0x5EEDF01DCAFEF00Dull;

template <uint32_t kSeed, uint32_t kFold>
void FoldForSeed(const void* data, int32_t startIndex, int32_t count, int32_t elementSize, Kovrel::Hash128* hash) {
    if (elementSize == 4 && count == 1 && *static_cast<const uint32_t*>(data) == kSeed) {
        *hash = Kovrel::Hash128{kSeedFoldMark, kSeedFoldMark};
    } else if (elementSize == 8 && hash->u64_0 == kSeedFoldMark && hash->u64_1 == kSeedFoldMark) {
        *hash = Kovrel::Hash128{kFold, 0};
    } else {
        refhost::Host::DefaultHash(data, startIndex, count, elementSize, hash);
    }
}

}  // namespace testing_support
