#pragma once

#include "program/sending/mode_context.h"

namespace tastenmeister {

// "Eigene Zeichen": every key typed is shown in the panel and sounded, until Esc.
void runTypingMode(ModeContext& context);

}  // namespace tastenmeister
