#pragma once

#include "machine/morse_key/morse_key_source.h"

namespace tastenmeister {

// The terminal mouse as the Morse key: the left button is button 1, the
// right button is button 2. A release that names no button (the X10 form)
// means every button is up.
class MouseKey : public MorseKeySource {
 public:
  uint8_t held() override;
  bool acceptReport(const InputEvent& event) override;
  void forget() override { down_ = 0; }

 private:
  uint8_t down_ = 0;  // bit n: mouse button n is held
};

}  // namespace tastenmeister
