/*
 * Keeps one bit for each mouse button reported down, and held() turns two of these bits into the
 * Morse key's buttons.
 */
#include "machine/morse_key/mouse_key.h"

namespace tastenmeister {

namespace {
// The bit number is the report's code: a press with code 2 sets 4, which held() gives as kButton2.
constexpr uint8_t kLeft = 1 << 0;
constexpr uint8_t kRight = 1 << 2;
}  // namespace

uint8_t MouseKey::held() {
  return static_cast<uint8_t>(((down_ & kLeft) != 0 ? kButton1 : 0) |
                              ((down_ & kRight) != 0 ? kButton2 : 0));
}

bool MouseKey::acceptReport(const InputEvent& event) {
  if (event.kind == InputEvent::Kind::kMousePress) {
    down_ |= static_cast<uint8_t>(1u << event.code);
  } else if (event.kind == InputEvent::Kind::kMouseRelease) {
    if (event.code == InputEvent::kAllButtons) {
      down_ = 0;
    } else {
      down_ &= static_cast<uint8_t>(~(1u << event.code));
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace tastenmeister
