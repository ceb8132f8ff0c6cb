#pragma once

#include <cstdint>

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

}  // namespace tastenmeister
