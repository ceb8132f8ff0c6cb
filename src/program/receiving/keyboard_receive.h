#pragma once

#include "program/sending/mode_context.h"

namespace tastenmeister {

// "Empfangen": codes typed as "." and "-", closed by the space bar, shown as
// their letters, until Enter or Esc.
void runKeyboardReceive(ModeContext& context);

}  // namespace tastenmeister
