// PLACEHOLDER
#include "demo/Demo.h"
void demo::ShowMotionScene() {}
