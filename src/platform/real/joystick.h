#pragma once

#include <cstdint>

namespace tastenmeister {

// Any joystick or gamepad as a Morse key, plugged in before or while the
// program runs. Nothing is opened before the first poll.
class Joystick {
 public:
  Joystick();
  ~Joystick();
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;

  // Bit 0: a first button is held; bit 1: a second button is held.
  uint8_t buttonsDown();
};

}  // namespace tastenmeister
