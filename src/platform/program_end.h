#pragma once

namespace tastenmeister {

// Thrown by the real platform when the program must end at once, without
// saving: a terminating signal (signal holds its number) or the terminal
// going away (signal 0). main restores the terminal and ends.
struct ProgramEnd {
  int signal = 0;
};

}  // namespace tastenmeister
