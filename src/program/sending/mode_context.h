#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "program/screen/text_panel.h"
#include "program/sending/morse_params.h"

namespace tastenmeister {

// What every mode, sending or receiving, works with; all of it is owned by
// the main program.
struct ModeContext {
  Platform& platform;
  const MorseParams& params;
  // The character most recently given to playChar, kept across modes.
  uint8_t& lastPlayedChar;
  TextPanel& panel;
};

}  // namespace tastenmeister
