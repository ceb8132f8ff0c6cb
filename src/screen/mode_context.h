#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tastenmeister {

// The Morse timing taken from the form before every mode: durations in
// steps of timeUnit milliseconds, the pitch in Hz.
struct MorseParams {
  int16_t timeUnit = 0;
  int16_t dot = 0;
  int16_t dash = 0;
  int16_t elementGap = 0;
  int16_t letterGap = 0;
  int16_t wordGap = 0;
  int16_t punctuationPause = 0;
  int16_t sentencePause = 0;
  int16_t toneHz = 0;
};

// The write cursor of the modes' working area, columns 6-75, rows 7-22.
struct TextPanel {
  int x = 6;
  int y = 7;
};

// What every mode works with; all of it is owned by the main program.
struct ModeContext {
  Platform& platform;
  const MorseParams& params;
  // The character most recently given to playChar, kept across modes.
  uint8_t& lastPlayedChar;
  TextPanel& panel;
};

}  // namespace tastenmeister
