// The string adapters: the TAdapter of the five string update jobs, one per
// capacity (FixedString32Bytes .. FixedString4096Bytes), all one template.
//
// One evaluation, for a motion of capacity N:
//
//   start, end, custom = copies of StartValue, EndValue, CustomScrambleChars
//                        (length and text bytes)
//   random  = RandomHelper::Create(RandomSeed, context.Time)   (zero fold aborts)
//   Interpolate(start, end, context.Progress, ScrambleMode,
//               RichTextEnabled bit 0, random, custom, result)
//   return all N bytes of result (Interpolate zeroes them before it writes)
//
// The progress is the eased one, unclamped (easing overshoot and accumulated
// loops reach the interpolation as they are), the scramble byte is passed on
// as the host wrote it, and the generator is dropped afterwards: the scramble
// characters are a function of the seed, the motion time and the inputs.
// Nothing here allocates; only the rich-text path of the interpolation takes
// temporary memory, and returns it before it comes back.
#pragma once

#include <cstdint>

#include "Runtime/IMotionAdapter.h"
#include "Runtime/Internal/FixedStringInterpolate.h"
#include "Runtime/Internal/RandomHelper.h"
#include "Runtime/MotionOptions.h"
#include "host/FixedString.h"
#include "host/Random.h"

namespace Kovrel::Adapters {

template <int N>
struct FixedStringMotionAdapter {
    static FixedString<N> Evaluate(const FixedString<N>& startValue, const FixedString<N>& endValue,
                                   const StringOptions& options, const MotionEvaluationContext& context) {
        // Interpolate resets every byte of the result before it writes the
        // text (on both paths), so it needs no reset here.
        FixedString<N> result;

        // The interpolation works on copies only: the record stays as the
        // host wrote it. Only their lengths and text bytes are ever read.
        FixedString<N> start;
        start.CopyTextOf(startValue);
        FixedString<N> end;
        end.CopyTextOf(endValue);
        FixedString64Bytes customScrambleChars;
        customScrambleChars.CopyTextOf(options.CustomScrambleChars);

        Random randomState = RandomHelper::Create(options.RandomSeed, context.Time);
        const bool richTextEnabled = (options.RichTextEnabled & 1u) != 0;
        FixedStringHelper::Interpolate<N>(start, end, context.Progress, options.ScrambleMode, richTextEnabled,
                                          randomState, customScrambleChars, result);
        return result;
    }
};

using FixedString32BytesMotionAdapter = FixedStringMotionAdapter<32>;
using FixedString64BytesMotionAdapter = FixedStringMotionAdapter<64>;
using FixedString128BytesMotionAdapter = FixedStringMotionAdapter<128>;
using FixedString512BytesMotionAdapter = FixedStringMotionAdapter<512>;
using FixedString4096BytesMotionAdapter = FixedStringMotionAdapter<4096>;

static_assert(IMotionAdapter<FixedString32BytesMotionAdapter, FixedString32Bytes, StringOptions> &&
              IMotionAdapter<FixedString4096BytesMotionAdapter, FixedString4096Bytes, StringOptions>);

}  // namespace Kovrel::Adapters
