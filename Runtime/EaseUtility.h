// PLACEHOLDER: replaced by the easing implementation.
#pragma once
#include "Runtime/Ease.h"
namespace Kovrel::EaseUtility {
#define KOVREL_EASE_STUB(Name) inline float Name(float x) { return x; }
KOVREL_EASE_STUB(Linear) KOVREL_EASE_STUB(InSine) KOVREL_EASE_STUB(OutSine) KOVREL_EASE_STUB(InOutSine)
KOVREL_EASE_STUB(InQuad) KOVREL_EASE_STUB(OutQuad) KOVREL_EASE_STUB(InOutQuad) KOVREL_EASE_STUB(InCubic)
KOVREL_EASE_STUB(OutCubic) KOVREL_EASE_STUB(InOutCubic) KOVREL_EASE_STUB(InQuart) KOVREL_EASE_STUB(OutQuart)
KOVREL_EASE_STUB(InOutQuart) KOVREL_EASE_STUB(InQuint) KOVREL_EASE_STUB(OutQuint) KOVREL_EASE_STUB(InOutQuint)
KOVREL_EASE_STUB(InExpo) KOVREL_EASE_STUB(OutExpo) KOVREL_EASE_STUB(InOutExpo) KOVREL_EASE_STUB(InCirc)
KOVREL_EASE_STUB(OutCirc) KOVREL_EASE_STUB(InOutCirc) KOVREL_EASE_STUB(InElastic) KOVREL_EASE_STUB(OutElastic)
KOVREL_EASE_STUB(InOutElastic) KOVREL_EASE_STUB(InBack) KOVREL_EASE_STUB(OutBack) KOVREL_EASE_STUB(InOutBack)
KOVREL_EASE_STUB(InBounce) KOVREL_EASE_STUB(OutBounce) KOVREL_EASE_STUB(InOutBounce)
#undef KOVREL_EASE_STUB
inline float Evaluate(float t, Ease ease) { return t; }
}  // namespace Kovrel::EaseUtility
