// The adapter contract: an adapter is an empty, stateless type with
//
//   static TValue Evaluate(const TValue& start, const TValue& end,
//                          const TOptions& options, const MotionEvaluationContext& context);
//
// chosen at compile time as the TAdapter of one update job instance. No
// virtual calls: the job template calls TAdapter::Evaluate directly.
#pragma once

#include <concepts>
#include <cstddef>
#include <type_traits>

namespace Kovrel {

// Progress and time handed to an adapter; built on the typed update's stack.
struct MotionEvaluationContext {
    float Progress;  // 0: eased progress, not clamped
    float padding;   // 4
    double Time;     // 8: the time just passed to MotionData.Update
};
static_assert(sizeof(MotionEvaluationContext) == 16 && offsetof(MotionEvaluationContext, Time) == 8);

template <class TAdapter, class TValue, class TOptions>
concept IMotionAdapter = std::is_empty_v<TAdapter> &&
    requires(const TValue& value, const TOptions& options, const MotionEvaluationContext& context) {
        { TAdapter::Evaluate(value, value, options, context) } -> std::same_as<TValue>;
    };

}  // namespace Kovrel
