#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct _SDL_Joystick;

namespace tastenmeister {

class SdlSubsystem;

// Any joystick or gamepad as a Morse key, plugged in before or while the
// program runs. Nothing is opened before the first poll; no joystick at all
// simply means no button is down.
class Joystick {
 public:
  Joystick();
  ~Joystick();
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;

  // Bit 0: a first button is held; bit 1: a second button is held (on any
  // of the joysticks plugged in).
  uint8_t buttonsDown();
  // True while a joystick is open; only then must its buttons be polled often.
  bool attached() const { return !open_.empty(); }

 private:
  void followPlugging();

  bool tried_ = false;
  std::unique_ptr<SdlSubsystem> subsystem_;
  std::vector<_SDL_Joystick*> open_;
  std::vector<int32_t> refused_;  // devices that would not open: not tried again
};

}  // namespace tastenmeister
