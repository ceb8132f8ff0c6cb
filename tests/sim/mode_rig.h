#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "program/screen/text_panel.h"
#include "program/sending/mode_context.h"
#include "program/sending/morse_params.h"

namespace tastenmeister {

// What the main program keeps for the modes, and the ModeContext over it, on
// a platform of the test's own.
struct ModeRig {
  explicit ModeRig(Platform& platform, const MorseParams& timing = {})
      : params(timing), context{platform, params, lastPlayedChar, panel} {}
  ModeRig(const ModeRig&) = delete;
  ModeRig& operator=(const ModeRig&) = delete;

  MorseParams params;
  uint8_t lastPlayedChar = 0;
  TextPanel panel;
  ModeContext context;
};

}  // namespace tastenmeister
