#pragma once

#include <cstdint>

#include "platform/real/input_decoder.h"

namespace tastenmeister {

// The terminal mouse's buttons as its reports tell them.
class MouseButtons {
 public:
  // Takes a press or release; keys change nothing. A release that names no
  // button means every button is up.
  void apply(const InputEvent& event);
  bool held(uint8_t button) const { return (held_ >> button & 1) != 0; }

 private:
  uint8_t held_ = 0;
};

// The byte at port 0x201 for the Morse key: button 1 is the left mouse button
// or the joystick's first button (bit 0 of joystickButtons), button 2 the
// right mouse button or its second (bit 1). Bit 4 is 0 while button 1 is
// down, bit 5 while button 2 is; every other bit is 1.
uint8_t gamePortByte(const MouseButtons& mouse, uint8_t joystickButtons);

}  // namespace tastenmeister
