#pragma once

#include "platform/platform.h"

namespace tastenmeister {

// The platform on the Linux terminal: screen through ncursesw, keys and mouse
// from the terminal's bytes, sound and joystick through SDL2.
class RealPlatform : public Platform {
 public:
  RealPlatform();
  ~RealPlatform() override;

  // Gives the terminal back as it was; with showLastScreen the final screen's
  // rows (the farewell line) are printed on the restored terminal. Idempotent.
  void restoreTerminal(bool showLastScreen);

  bool keyWaiting() override;
  uint8_t readKey() override;
  void toneOn(int hertz) override;
  void toneOff() override;
  void waitMs(int64_t ms) override;
  TimeOfDay timeOfDay() override;
  CalendarDate date() override;
  uint8_t gamePort() override;
  void idle() override;

 protected:
  void beep() override;
  uint64_t randomSeed() override;
};

}  // namespace tastenmeister
