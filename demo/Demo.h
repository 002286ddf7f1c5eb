// Sections of the demo; each lives in a file of its own.
#pragma once

namespace demo {
void ShowEasing();       // every easing function through its standalone entry
void ShowMotionScene();  // tens of thousands of motions of the ten plain types
void ShowPunchShake();   // one punch and one shake over time
void ShowStrings();      // a rich-text motion with scramble characters, frame by frame
}  // namespace demo
