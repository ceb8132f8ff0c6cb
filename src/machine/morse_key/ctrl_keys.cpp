/*
 * Keeps which Ctrl keys are down from their press and release reports: code 0 is button 1, any
 * other code button 2.
 */
#include "machine/morse_key/ctrl_keys.h"

namespace tastenmeister {

bool CtrlKeys::acceptReport(const InputEvent& event) {
  bool press = event.kind == InputEvent::Kind::kCtrlPress;
  if (!press && event.kind != InputEvent::Kind::kCtrlRelease) return false;
  uint8_t button = event.code == 0 ? kButton1 : kButton2;
  down_ = press ? static_cast<uint8_t>(down_ | button) : static_cast<uint8_t>(down_ & ~button);
  return true;
}

}  // namespace tastenmeister
