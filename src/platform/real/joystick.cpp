#include "platform/real/joystick.h"

namespace tastenmeister {

// Placeholder until the SDL joystick lands: no buttons.
Joystick::Joystick() = default;
Joystick::~Joystick() = default;
uint8_t Joystick::buttonsDown() {
  return 0;
}

}  // namespace tastenmeister
