#pragma once

#include "platform/platform.h"

namespace tastenmeister {

// The whole trainer: start-up, the main loop of form and modes, and the exit
// sequence with its farewell line. Returns the exit code of the normal end.
// A failed file operation comes out as RuntimeError.
int runProgram(Platform& platform);

}  // namespace tastenmeister
