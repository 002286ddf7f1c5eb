// PLACEHOLDER: replaced by the string adapters.
#pragma once
#include "Runtime/IMotionAdapter.h"
#include "Runtime/MotionOptions.h"
#include "host/FixedString.h"
namespace Kovrel::Adapters {
template <int N>
struct FixedStringMotionAdapter {
    static FixedString<N> Evaluate(const FixedString<N>& s, const FixedString<N>&, const StringOptions&, const MotionEvaluationContext&) { return s; }
};
using FixedString32BytesMotionAdapter = FixedStringMotionAdapter<32>;
using FixedString64BytesMotionAdapter = FixedStringMotionAdapter<64>;
using FixedString128BytesMotionAdapter = FixedStringMotionAdapter<128>;
using FixedString512BytesMotionAdapter = FixedStringMotionAdapter<512>;
using FixedString4096BytesMotionAdapter = FixedStringMotionAdapter<4096>;
}  // namespace Kovrel::Adapters
