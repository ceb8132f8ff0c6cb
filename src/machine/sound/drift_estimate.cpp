#include "machine/sound/drift_estimate.h"

#include <algorithm>

namespace tastenmeister {

namespace {
// The first positions of a stream are left out: a device starts in bursts.
constexpr double kSettleSeconds = 0.5;
constexpr double kBlockSeconds = 0.5;
// A slope counts once it is this many times its own standard error, over
// at least this many degrees of freedom.
constexpr double kSignificance = 3.0;
constexpr int kLeastFreedom = 3;
// No sound clock drifts further (cards run within some 100 ppm, SDL's
// positions within 1300 ppm): beyond it the positions are at fault (the
// device ran dry), and only this much is taken up.
constexpr double kMostPpm = 2000.0;
}  // namespace

void DriftEstimate::Sums::add(double x, double y) {
  n += 1, t += x, o += y, tt += x * x, to += x * y, oo += y * y;
}

void DriftEstimate::restart() {
  closeSegment();
  started_ = false;
}

void DriftEstimate::closeSegment() {
  closeBlock();
  if (segment_.n >= 2) {
    sxx_ += segment_.sxx();
    sxy_ += segment_.sxy();
    syy_ += segment_.syy();
    points_ += static_cast<int>(segment_.n);
    ++segments_;
  }
  segment_ = {};
}

void DriftEstimate::closeBlock() {
  if (blockOffsets_.empty()) return;
  const auto middle = blockOffsets_.begin() + static_cast<long>(blockOffsets_.size() / 2);
  std::nth_element(blockOffsets_.begin(), middle, blockOffsets_.end());
  segment_.add(blockSeconds_ / static_cast<double>(blockOffsets_.size()), *middle);
  blockOffsets_.clear();
  blockSeconds_ = 0.0;
}

void DriftEstimate::observe(Clock::time_point at, double position) {
  if (!started_) {
    started_ = true;
    segmentStart_ = at;
    segmentPosition_ = position;
    blockStart_ = at + fromMs(1000 * kSettleSeconds);
  }
  if (at < blockStart_) return;  // still settling
  if (at - blockStart_ >= fromMs(1000 * kBlockSeconds)) {
    closeBlock();
    blockStart_ = at;
  }
  const double seconds = msOf(at - segmentStart_) / 1000;
  // How far the device has gone beyond what the system clock says.
  blockOffsets_.push_back(position - segmentPosition_ - seconds * sampleRate_);
  blockSeconds_ += seconds;
}

double DriftEstimate::ppm() const {
  double sxx = sxx_, sxy = sxy_, syy = syy_;
  int points = points_, segments = segments_;
  if (segment_.n >= 2) {
    sxx += segment_.sxx(), sxy += segment_.sxy(), syy += segment_.syy();
    points += static_cast<int>(segment_.n);
    ++segments;
  }
  const int freedom = points - segments - 1;
  if (freedom < kLeastFreedom || sxx <= 0) return 0.0;
  const double slope = sxy / sxx;  // samples per second
  const double residual = std::max(0.0, syy - slope * sxy) / freedom;
  // Compared squared: the slope against its standard error.
  if (slope * slope <= kSignificance * kSignificance * residual / sxx) return 0.0;
  return std::clamp(slope / sampleRate_ * 1e6, -kMostPpm, kMostPpm);
}

}  // namespace tastenmeister
