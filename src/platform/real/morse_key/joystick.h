#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/real/morse_key/morse_key_source.h"

struct _SDL_Joystick;

namespace tastenmeister {

class SdlSubsystem;

// Any joystick or gamepad as a Morse key, plugged in before or while the
// program runs. Nothing is opened before the first poll; no joystick at all
// simply means no button is down.
class Joystick : public MorseKeySource {
 public:
  Joystick();
  ~Joystick() override;
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;

  // kButton1: a first button is held, kButton2: a second one (on any of
  // the joysticks plugged in).
  uint8_t held() override;
  // True while a joystick is open: its buttons wake no wait.
  bool needsFastPolling() const override { return !open_.empty(); }

 private:
  void followPlugging();

  bool tried_ = false;
  std::unique_ptr<SdlSubsystem> subsystem_;
  std::vector<_SDL_Joystick*> open_;
  std::vector<int32_t> refused_;  // devices that would not open: not tried again
};

}  // namespace tastenmeister
