#include "machine/sound/device_position.h"

#include <algorithm>
#include <numeric>

#include "machine/sound/sound_math.h"

namespace tastenmeister {

DevicePosition::DevicePosition(int rate, double askedAheadMs)
    : rate_(rate),
      // 6 frames (125 us) at 48 kHz.
      wholeUs_(rate / std::gcd(rate, 1'000'000)),
      asked_(askedAheadMs * rate / 1000.0),
      mostAhead_(asked_) {}

void DevicePosition::update(Clock::time_point at, int64_t taken, double aheadSamples) {
  at_ = at;
  taken_ = taken;
  heard_ = double(taken) - aheadSamples;
  mostAhead_ = std::max(mostAhead_, aheadSamples);
  recent_[next_] = aheadSamples;
  next_ = (next_ + 1) % recent_.size();
  known_ = true;
}

void DevicePosition::settle() {
  mostAhead_ = std::max(asked_, *std::max_element(recent_.begin(), recent_.end()));
}

int64_t DevicePosition::frontier(Clock::time_point now) const {
  const double position =
      heard_ + (msOf(now - at_) + kFrontierMarginMs) * rate_ / 1000.0 + mostAhead_;
  // Every piece written starts and ends on a whole microsecond of the
  // stream: a server that plays by a clock of its own (a null sink) counts
  // each piece it takes in whole microseconds, rounded down, and would
  // otherwise play up to 1.4 % faster than its clock, the silences growing
  // by as much.
  const auto pieces = wholeAtLeast(position / double(wholeUs_));
  return std::max<int64_t>(0, pieces * wholeUs_);
}

}  // namespace tastenmeister
