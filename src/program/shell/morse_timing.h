#pragma once

#include <cstdint>
#include <string_view>

#include "program/form/form_table.h"
#include "program/sending/morse_params.h"

namespace tastenmeister {

// A form text as a 16-bit whole number: leading spaces, an optional sign and
// digits, nothing else. Any other text, or a number beyond 16 bits, is 0.
int16_t wholeNumberOf(std::string_view text);

// Milliseconds per step for a speed: (101 - speed) div 5, truncated toward zero.
int16_t timeUnitFor(int16_t speed);

// The Morse timing from the form's rows 2 to 10 as they stand.
MorseParams morseParamsFrom(const FormTable& form);

}  // namespace tastenmeister
