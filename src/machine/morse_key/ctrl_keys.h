#pragma once

#include "machine/morse_key/morse_key_source.h"

namespace tastenmeister {

// Left Ctrl as button 1 and Right Ctrl as button 2, where the terminal
// reports their presses and releases (the kitty keyboard protocol). USB
// Morse-key adapters in keyboard mode send these two keys.
class CtrlKeys : public MorseKeySource {
 public:
  uint8_t held() override { return down_; }
  bool acceptReport(const InputEvent& event) override;
  void forget() override { down_ = 0; }

 private:
  uint8_t down_ = 0;
};

}  // namespace tastenmeister
