#pragma once

#include "machine/clock_units.h"

namespace tastenmeister {

// The sound device's clock, which the Morse keeps: the system clock run at
// the device's measured rate, so that a wait of so many ms on it ends when
// the device has played that many ms. A new rate counts from the instant it
// is set, so that the clock never jumps. Without a measured rate it is the
// system clock.
class DeviceClock {
 public:
  // The device's instant at the system instant.
  Clock::time_point toDevice(Clock::time_point system) const;
  // The system instant at which the device reaches its instant.
  Clock::time_point toSystem(Clock::time_point device) const;
  // From the system instant now on the device runs ppm faster than the
  // system clock.
  void setRate(double ppm, Clock::time_point now);
  double ppm() const { return ppm_; }

 private:
  Clock::time_point systemAnchor_{};
  Clock::time_point deviceAnchor_{};
  double ppm_ = 0.0;
};

}  // namespace tastenmeister
