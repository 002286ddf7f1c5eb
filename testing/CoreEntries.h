// Bit patterns of floats and doubles (results are compared by bits), and the
// standalone easing and curve entries the expectations of motion tests are
// worked out with.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/HostTypes.h"
#include "refhost/ReferenceHost.h"
#include "testing/PublicEntries.h"

namespace testing_support {

inline uint32_t Bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}
inline uint64_t Bits(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return u;
}

using EaseEvaluateFn = KovrelEaseEvaluateFn;
using CurveEvaluateFn = CurveEntryFn;

// Kovrel_EaseUtility_Evaluate of kovrelease.
inline EaseEvaluateFn EaseEntry() {
    return refhost::Deliverable::Load("kovrelease").Entry<EaseEvaluateFn>("Kovrel_EaseUtility_Evaluate");
}
// Kovrel_NativeAnimationCurveHelper_Evaluate of kovrelcore.
inline CurveEvaluateFn CurveEntry() {
    return refhost::Deliverable::Load("kovrelcore").Entry<CurveEvaluateFn>("Kovrel_NativeAnimationCurveHelper_Evaluate");
}

}  // namespace testing_support
