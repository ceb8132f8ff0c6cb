/*
 * Converts instants between two clocks along a straight line through one pair of anchors: at 100
 * ppm, 10 s of system time become 10.001 s.
 */
#include "machine/sound/device_clock.h"

#include "machine/sound/sound_math.h"

namespace tastenmeister {

namespace {
Clock::duration scaled(Clock::duration d, double factor) {
  return Clock::duration(nearestWhole(static_cast<double>(d.count()) * factor));
}
}  // namespace

Clock::time_point DeviceClock::toDevice(Clock::time_point system) const {
  return deviceAnchor_ + scaled(system - systemAnchor_, 1.0 + ppm_ * 1e-6);
}

Clock::time_point DeviceClock::toSystem(Clock::time_point device) const {
  return systemAnchor_ + scaled(device - deviceAnchor_, 1.0 / (1.0 + ppm_ * 1e-6));
}

void DeviceClock::setRate(double ppm, Clock::time_point now) {
  if (ppm == ppm_) return;
  // Read at the old rate, so this must come before systemAnchor_ and ppm_ change.
  deviceAnchor_ = toDevice(now);
  systemAnchor_ = now;
  ppm_ = ppm;
}

}  // namespace tastenmeister
