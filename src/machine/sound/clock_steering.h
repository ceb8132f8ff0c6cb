#pragma once

#include <vector>

#include "machine/clock_units.h"

namespace tastenmeister {

// Keeps the device's clock on what the listener hears. The measured rate is
// never quite the device's (the positions are noisy, and a sink's rate moves
// with its block size), and over minutes the difference adds up: the program
// would wake ever earlier or later for sound that comes on the device's own
// samples. So the clock is run a little slower while it stands ahead of the
// heard sample's instant, and a little faster while it stands behind. Only the
// program's wake-ups move: what is sounded keeps its samples.
class ClockSteering {
 public:
  // Nothing to steer by (no stream, or the program waits for input and the
  // timeline follows the device): no correction, and what was seen is dropped.
  void hold();
  // At the instant at, the clock stood aheadMs ahead of the instant of the
  // timeline that the listener heard then; it is to stand keepAheadMs ahead
  // (what the stamps need beyond the lookahead on a device that takes its
  // samples far ahead).
  void observe(Clock::time_point at, double aheadMs, double keepAheadMs = 0.0);
  // Parts per million to add to the device's measured rate.
  double ppm() const { return ppm_; }

 private:
  bool started_ = false;
  Clock::time_point blockStart_;
  std::vector<double> block_;
  double ppm_ = 0.0;
};

}  // namespace tastenmeister
