#include "machine/sound/clock_steering.h"

#include <algorithm>

namespace tastenmeister {

namespace {
// The first reports of a stream come in bursts; each half second after
// that counts with its median.
constexpr double kSettleMs = 500.0;
constexpr double kBlockMs = 500.0;
// A difference is taken out over this long: slow beside the half seconds
// it is measured in, quick beside the minutes a rate error needs to matter.
constexpr double kTakeOutSeconds = 10.0;
// Never more than this: a sound card's clock is off by some 100 ppm.
constexpr double kMostPpm = 300.0;
}  // namespace

void ClockSteering::hold() {
  started_ = false;
  block_.clear();
  ppm_ = 0.0;
}

void ClockSteering::observe(Clock::time_point at, double aheadMs, double keepAheadMs) {
  if (!started_) {
    started_ = true;
    blockStart_ = at + fromMs(kSettleMs);
  }
  if (at < blockStart_) return;
  if (msOf(at - blockStart_) >= kBlockMs && !block_.empty()) {
    const auto middle = block_.begin() + static_cast<long>(block_.size() / 2);
    std::nth_element(block_.begin(), middle, block_.end());
    // ms ahead over seconds, in parts per million.
    ppm_ = std::clamp(-*middle * 1000.0 / kTakeOutSeconds, -kMostPpm, kMostPpm);
    block_.clear();
    blockStart_ = at;
  }
  block_.push_back(aheadMs - keepAheadMs);
}

}  // namespace tastenmeister
