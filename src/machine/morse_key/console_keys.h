#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "machine/morse_key/console_keyboard.h"
#include "machine/morse_key/console_keymap.h"
#include "machine/morse_key/console_switch_watch.h"
#include "machine/morse_key/morse_key_source.h"

namespace tastenmeister {

// Left Ctrl as button 1 and Right Ctrl as button 2 on the Linux console's
// own keyboard, which the terminal's modes put in medium-raw mode while the
// key is in use; the other keys come as the keys they type. Alt+F1 to F12
// switch consoles as ever, and a key held when the console is switched away
// counts as released then.
class ConsoleKeys : public MorseKeySource {
 public:
  // The console's bytes come to feed from now on, read with this keymap.
  void start(const ConsoleKeymap& keymap);
  void stop();
  bool active() const { return keyboard_.has_value(); }
  // The events of bytes read from the console (keys and this source's
  // presses and releases); a console switch asked for is made.
  void feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out);

  uint8_t held() override;
  bool acceptReport(const InputEvent& event) override;
  void forget() override { down_ = 0; }
  // Readable when the console has been switched.
  int wakeFd() const override { return watch_ ? watch_->fd() : -1; }

 private:
  std::optional<ConsoleKeyboard> keyboard_;
  std::optional<ConsoleSwitchWatch> watch_;
  uint8_t down_ = 0;
  bool switchedAway_ = false;  // the program has switched to another console
};

}  // namespace tastenmeister
