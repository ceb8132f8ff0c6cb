#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "machine/morse_key/console_key_codes.h"
#include "machine/morse_key/console_keymap.h"
#include "machine/terminal/input_events.h"

namespace tastenmeister {

// The Linux console's keyboard in medium-raw mode as the program's input:
// Left and Right Ctrl as the Morse key's two buttons (their repeat counts
// nothing), every other key through the console's own keymap as the key it
// types, and Alt (or Ctrl+Alt) with a function key as the switch to another
// console, which the kernel leaves to the program in this mode. The console
// puts the mouse reports that gpm makes into the same input, each whole in
// one read: Esc [ M and three bytes, which no keyboard sends as key codes.
// Pure: the switch is only asked for.
class ConsoleKeyboard {
 public:
  static constexpr uint16_t kLeftCtrl = 29;
  static constexpr uint16_t kRightCtrl = 97;

  // capsLock: whether Caps Lock is on at the start.
  explicit ConsoleKeyboard(const ConsoleKeymap& keymap, bool capsLock = false);

  // The events of the bytes read: keys, console key presses and releases
  // (code 0 Left Ctrl, 1 Right Ctrl) and the mouse's presses and releases. Returns the console to
  // switch to (1 for the first), when the bytes asked for one.
  std::optional<int> feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out);
  // The console was switched away: the releases of what was held went there.
  void forgetHeld();

 private:
  static constexpr size_t kMouseReport = 6;
  static bool mouseReportAt(std::span<const uint8_t> bytes);
  std::optional<int> change(const ConsoleKeyChange& change, std::vector<InputEvent>& out);
  int table() const;

  ConsoleKeymap keymap_;
  ConsoleKeyCodes codes_;
  std::array<int, 4> modifiers_{};  // keys held of Shift, AltGr, Ctrl, Alt
  bool capsLock_;
  std::vector<ConsoleKeyChange> changes_;
};

}  // namespace tastenmeister
