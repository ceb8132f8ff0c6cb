#pragma once

#include "program/sending/morse_params.h"

namespace tastenmeister {

// The timing that the form's built-in defaults give: speed 35 is 13 ms a step.
inline constexpr MorseParams kDefaultTiming{13, 35, 150, 30, 150, 250, 350, 450, 900};

}  // namespace tastenmeister
