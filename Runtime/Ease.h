// Ease: which easing function a motion applies to its loop progress.
#pragma once

#include <cstdint>

namespace Kovrel {

enum class Ease : int32_t {
    Linear = 0,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
    AnimationCurve = 31,  // the motion's own curve; the dispatcher returns t unchanged
};

}  // namespace Kovrel
