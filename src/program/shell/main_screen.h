#pragma once

#include "platform/platform.h"

namespace tastenmeister {

// The frame, title, sub-title, heading and each form row's explanation beside
// it, on a freshly cleared blue screen. The form itself is drawn after it.
void drawMainScreen(Platform& platform);

}  // namespace tastenmeister
