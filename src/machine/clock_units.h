#pragma once

#include <chrono>

namespace tastenmeister {

// The one clock of the real platform and its sound: monotonic, so that a
// change of the time of day moves no wait and no tone.
using Clock = std::chrono::steady_clock;

// Milliseconds as a fraction, for figures of the sound's tuning and timing.
inline double msOf(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}
inline Clock::duration fromMs(double ms) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

}  // namespace tastenmeister
