#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/clock_units.h"

namespace tastenmeister {

// Where a sound server's device stands: the sample a listener hears at an
// instant, and how far ahead of that the device takes samples. The device
// takes them in bursts, and a new stream first reports the lead the device
// had before it. While anything sounds, the largest lead seen keeps the
// frontier steady, so that a tone keeps its length; in silence it comes back
// to the recent ones.
class DevicePosition {
 public:
  // Room for the time between working out the frontier and the server
  // having the new samples.
  static constexpr double kFrontierMarginMs = 0.5;

  DevicePosition(int rate, double askedAheadMs);

  // The server's report: at the instant at the device had taken every sample
  // before taken, aheadSamples of them not yet heard.
  void update(Clock::time_point at, int64_t taken, double aheadSamples);
  // Nothing sounds: the frontier may come back to the recent leads.
  void settle();
  bool known() const { return known_; }
  // The instant of the last report.
  Clock::time_point reportedAt() const { return at_; }
  // The sample a listener heard at the instant of the last report.
  double heard() const { return heard_; }
  // The first sample the device had not taken at the last report.
  int64_t consumed() const { return taken_; }
  // How far ahead of what is heard the first sample that can still be
  // replaced stands, in ms.
  double aheadMs() const { return mostAhead_ * 1000.0 / rate_ + kFrontierMarginMs; }
  // The first sample that can still be replaced when written at now, on a
  // whole microsecond of the stream.
  int64_t frontier(Clock::time_point now) const;

 private:
  int rate_;
  int64_t wholeUs_;  // the fewest frames that last a whole number of microseconds
  double asked_;
  bool known_ = false;
  Clock::time_point at_;
  int64_t taken_ = 0;
  double heard_ = 0.0;
  double mostAhead_;
  std::array<double, 10> recent_{};
  size_t next_ = 0;
};

}  // namespace tastenmeister
