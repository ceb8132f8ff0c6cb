/*
 * Runs the console keyboard between start and stop and keeps which Morse buttons are down. feed
 * produces the events and carries out console switches, acceptReport turns button events into bits
 * of down_, and held returns those bits. After a switch, held first drops everything that was
 * down.
 */
#include "machine/morse_key/console_keys.h"

#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tastenmeister {

namespace {
bool capsLockOn() {
  unsigned char flags = 0;
  // Where the flags cannot be read, Caps Lock counts as off.
  return ::ioctl(STDIN_FILENO, KDGKBLED, &flags) == 0 && (flags & K_CAPSLOCK) != 0;
}
}  // namespace

void ConsoleKeys::start(const ConsoleKeymap& keymap) {
  keyboard_.emplace(keymap, capsLockOn());
  watch_.emplace();
  down_ = 0;
  switchedAway_ = false;
}

void ConsoleKeys::stop() {
  keyboard_.reset();
  watch_.reset();
  down_ = 0;
}

void ConsoleKeys::feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out) {
  if (!keyboard_) return;
  if (std::optional<int> console = keyboard_->feed(bytes, out)) {
    // The kernel leaves the switch to the program while the keyboard is raw.
    vt_stat state = {};
    // Asking for the console already in front switches nothing, so the held keys must not be
    // forgotten.
    bool here = ::ioctl(STDIN_FILENO, VT_GETSTATE, &state) == 0 && state.v_active == *console;
    if (!here && ::ioctl(STDIN_FILENO, VT_ACTIVATE, *console) == 0) switchedAway_ = true;
  }
}

uint8_t ConsoleKeys::held() {
  bool switched = watch_ && watch_->switched();
  // Either sign of a switch is enough: one noticed by watch_ or one that feed asked for.
  if ((switched || switchedAway_) && keyboard_) {
    // The releases of what was held go to the other console.
    keyboard_->forgetHeld();
    down_ = 0;
    switchedAway_ = false;
  }
  return down_;
}

bool ConsoleKeys::acceptReport(const InputEvent& event) {
  bool press = event.kind == InputEvent::Kind::kConsoleKeyPress;
  // Other events are refused and leave down_ as it was.
  if (!press && event.kind != InputEvent::Kind::kConsoleKeyRelease) return false;
  uint8_t button = event.code == 0 ? kButton1 : kButton2;
  down_ = press ? static_cast<uint8_t>(down_ | button) : static_cast<uint8_t>(down_ & ~button);
  return true;
}

}  // namespace tastenmeister
