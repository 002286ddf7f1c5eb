// KeyframeComparer: orders curve keys by their time.
//
// A total order on 32-bit float times in which every NaN equals every other
// NaN and lies below every number, and 0 equals -0:
//
//   Compare(a, b) = -1   a.time < b.time, or a.time is NaN and b.time is not
//                    0   a.time == b.time, or both are NaN
//                    1   a.time > b.time, or b.time is NaN and a.time is not
//
// Being total and antisymmetric for every pair, it passes the consistency
// check of the binary search for any key array.
#pragma once

#include <cstdint>

#include "host/HostTypes.h"

namespace Kovrel::Collections {

struct KeyframeComparer {
    static int32_t Compare(const Keyframe& x, const Keyframe& y) {
        const float a = x.time;
        const float b = y.time;
        if (a < b) return -1;
        if (a > b) return 1;
        if (a == b) return 0;  // includes 0 == -0
        // At least one is NaN: NaN == NaN, NaN below any number.
        const bool aNaN = a != a;
        const bool bNaN = b != b;
        if (aNaN && bNaN) return 0;
        return aNaN ? -1 : 1;
    }

    // A total, antisymmetric order for every pair of keys (NaN included):
    // the binary search's comparer consistency check can never fail for it.
    static constexpr bool kTotalOrder = true;
};

}  // namespace Kovrel::Collections
