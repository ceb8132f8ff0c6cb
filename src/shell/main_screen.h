#pragma once

#include "platform/platform.h"

namespace tastenmeister {

// The frame, title, sub-title, heading and the explanatory texts beside the
// form, on a freshly cleared blue screen. The form itself is drawn after it.
void drawMainScreen(Platform& platform);

}  // namespace tastenmeister
