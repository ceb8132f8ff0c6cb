/*
 * Measures where tones begin and end in recorded samples. toneEnvelope gives a level for each
 * sample, steadyAmplitude draws one figure from those levels, and findTones cuts the envelope at
 * half that figure. The functions share no state, so each depends only on what it is passed.
 */
#include "audio_measure.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tastenmeister {

namespace {
// The signal between two samples, interpolated as the sine of this period
// would run there: exact for a steady sine, where straight-line weights
// would lose a little amplitude.
struct Tap {
  // The period must be more than 2 samples: at 2 the divisor sinOmega is zero but for rounding.
  explicit Tap(double period) : omega(2 * std::numbers::pi / period), sinOmega(std::sin(omega)) {}
  double operator()(const std::vector<float>& samples, double at) const {
    const double floor = std::floor(at);
    const auto i = static_cast<long long>(floor);
    const auto size = static_cast<long long>(samples.size());
    // Samples beyond either end count as silence, so toneEnvelope may tap a quarter period past
    // them.
    auto value = [&](long long k) { return k < 0 || k >= size ? 0.0 : samples[k]; };
    const double frac = at - floor;
    if (frac == 0.0) return value(i);
    return (value(i) * std::sin(omega * (1 - frac)) + value(i + 1) * std::sin(omega * frac)) /
           sinOmega;
  }
  double omega;
  double sinOmega;
};
}  // namespace

std::vector<double> toneEnvelope(const std::vector<float>& samples, double period) {
  std::vector<double> envelope(samples.size());
  const double quarter = period / 4;
  const Tap tap(period);
  for (size_t n = 0; n < samples.size(); ++n) {
    const double x = samples[n];
    const auto at = static_cast<double>(n);
    const double q = (tap(samples, at - quarter) - tap(samples, at + quarter)) / 2;
    envelope[n] = std::sqrt(x * x + q * q);
  }
  return envelope;
}

double steadyAmplitude(const std::vector<double>& envelope) {
  if (envelope.empty()) return 0.0;
  const double top = *std::max_element(envelope.begin(), envelope.end());
  std::vector<double> nearTop;
  for (double e : envelope) {
    // With levels 1.0, 0.98, 0.96 and 0.5 the first three pass and the result is 0.98, so edges
    // and gaps do not pull the median down.
    if (e >= 0.95 * top) nearTop.push_back(e);
  }
  std::nth_element(nearTop.begin(), nearTop.begin() + static_cast<long>(nearTop.size() / 2),
                   nearTop.end());
  return nearTop[nearTop.size() / 2];
}

std::vector<MeasuredTone> findTones(const std::vector<double>& envelope, double amplitude) {
  std::vector<MeasuredTone> tones;
  const double half = amplitude / 2;
  auto crossing = [&](size_t n) {  // between n - 1 and n
    // The two levels lie on different sides of half, so b - a is never zero. With half 0.5, a 0.2,
    // b 0.6 and n 10 the crossing is at 9.75.
    const double a = envelope[n - 1];
    const double b = envelope[n];
    return static_cast<double>(n - 1) + (half - a) / (b - a);
  };
  // A tone already sounding at the first sample keeps the default start of 0.
  bool inTone = !envelope.empty() && envelope[0] >= half;
  MeasuredTone tone;
  for (size_t n = 1; n < envelope.size(); ++n) {
    const bool above = envelope[n] >= half;
    if (above == inTone) continue;
    if (above) {
      tone.start = crossing(n);
    } else {
      tone.end = crossing(n);
      tones.push_back(tone);
    }
    inTone = above;
  }
  return tones;
}

}  // namespace tastenmeister
