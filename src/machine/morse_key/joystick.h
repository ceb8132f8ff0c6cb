#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/morse_key/joystick_watch.h"
#include "machine/morse_key/morse_key_source.h"

struct _SDL_Joystick;

namespace tastenmeister {

class SdlSubsystem;

// Any joystick or gamepad as a Morse key, plugged in before or while the
// program runs. Nothing is opened before the first poll, and SDL is loaded
// only once a joystick device shows up; no joystick at all simply means no
// button is down.
class Joystick : public MorseKeySource {
 public:
  // folder: where the input devices appear.
  explicit Joystick(std::string folder = "/dev/input");
  ~Joystick() override;
  Joystick(const Joystick&) = delete;
  Joystick& operator=(const Joystick&) = delete;

  // kButton1: a first button is held, kButton2: a second one (on any of
  // the joysticks plugged in).
  uint8_t held() override;
  // True while a joystick is open (its buttons wake no wait), and for a
  // moment after a device came, while SDL may still be taking it in.
  bool needsFastPolling() const override;
  // Readable when a device comes or goes.
  int wakeFd() const override { return watch_ ? watch_->fd() : -1; }

 private:
  using Clock = std::chrono::steady_clock;

  // Starts SDL's joysticks once a device looks like one; false while none is started.
  bool startSdl(bool devicesChanged);
  void followPlugging();

  std::string folder_;
  std::unique_ptr<JoystickWatch> watch_;
  bool startWaiting_ = false;  // a device is there, SDL was busy: try again at once
  Clock::time_point settling_{};
  std::unique_ptr<SdlSubsystem> subsystem_;
  std::vector<_SDL_Joystick*> open_;
  std::vector<int32_t> refused_;  // devices that would not open: not tried again
};

}  // namespace tastenmeister
