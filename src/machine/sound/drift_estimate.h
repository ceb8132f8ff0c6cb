#pragma once

#include <vector>

#include "machine/clock_units.h"

namespace tastenmeister {

// How fast a sound device's clock runs against the system clock, from the
// device's position (in samples) seen at instants of the system clock. The
// positions are noisy (late callbacks, reports in bursts), so each half
// second counts with its median, and the rate is the slope fitted through
// them. Each stream of the device has positions of its own; the slope is
// fitted over all of them, each with its own offset.
class DriftEstimate {
 public:
  explicit DriftEstimate(int sampleRate) : sampleRate_(sampleRate) {}

  // The device's positions start anew (a new stream); what was learnt stays.
  void restart();
  // The device stood at position at the instant at.
  void observe(Clock::time_point at, double position);
  // Parts per million that the device runs faster than the system clock;
  // 0 while the difference does not stand out of the noise.
  double ppm() const;

 private:
  struct Sums {
    double n = 0, t = 0, o = 0, tt = 0, to = 0, oo = 0;
    void add(double x, double y);
    double sxx() const { return tt - t * t / n; }
    double sxy() const { return to - t * o / n; }
    double syy() const { return oo - o * o / n; }
  };
  void closeBlock();
  void closeSegment();

  int sampleRate_;
  bool started_ = false;
  Clock::time_point segmentStart_;
  double segmentPosition_ = 0.0;
  Clock::time_point blockStart_;
  std::vector<double> blockOffsets_;
  double blockSeconds_ = 0.0;  // sum of the block's instants
  Sums segment_;
  // Over the closed segments.
  double sxx_ = 0, sxy_ = 0, syy_ = 0;
  int points_ = 0;
  int segments_ = 0;
};

}  // namespace tastenmeister
