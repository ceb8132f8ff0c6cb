/*
 * Follows mouse buttons as a bit mask and joins them with the joystick's bits into an active-low
 * port byte.
 */
#include "platform/real/game_port.h"

#include "platform/game_port_bits.h"

namespace tastenmeister {

namespace {
constexpr uint8_t kLeft = 0;
constexpr uint8_t kRight = 2;
}  // namespace

void MouseButtons::apply(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::kMousePress) {
    // Bit n stands for button code n, so a repeated press changes nothing.
    held_ |= static_cast<uint8_t>(1u << event.code);
  } else if (event.kind == InputEvent::Kind::kMouseRelease) {
    if (event.code == InputEvent::kAllButtons) {
      held_ = 0;
    } else {
      held_ &= static_cast<uint8_t>(~(1u << event.code));
    }
  }
}

uint8_t gamePortByte(const MouseButtons& mouse, uint8_t joystickButtons) {
  uint8_t port = kGamePortIdle;
  // Either device can hold the button down; both must let go before its bit returns to 1.
  if (mouse.held(kLeft) || (joystickButtons & 1) != 0)
    port &= static_cast<uint8_t>(~kGamePortButton1);
  if (mouse.held(kRight) || (joystickButtons & 2) != 0)
    port &= static_cast<uint8_t>(~kGamePortButton2);
  return port;
}

}  // namespace tastenmeister
