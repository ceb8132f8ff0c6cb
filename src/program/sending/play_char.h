#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "program/sending/morse_params.h"

namespace tastenmeister {

// Sounds one character in Morse code with the timing of params and returns
// when it and its trailing pauses are over; the speaker is off afterwards.
// lastPlayedChar decides the word gap before a space and becomes c (upper-cased).
void playChar(Platform& platform, const MorseParams& params, uint8_t& lastPlayedChar, uint8_t c);

}  // namespace tastenmeister
