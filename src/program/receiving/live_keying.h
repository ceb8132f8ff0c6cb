#pragma once

#include "program/sending/mode_context.h"

namespace tastenmeister {

// "Echtzeitmorsen": decodes the user's keying on the game-port buttons after
// learning its timing from the first ten signals; "l" toggles the transcript.
void runLiveKeying(ModeContext& context);

}  // namespace tastenmeister
