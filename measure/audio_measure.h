#pragma once

#include <cstddef>
#include <vector>

namespace tastenmeister {

// A tone found in recorded samples, between the two points where its
// envelope is at half the steady amplitude (fractional sample positions).
struct MeasuredTone {
  double start = 0.0;
  double end = 0.0;
  double length() const { return end - start; }
};

// The envelope of a sine of the given period (in samples): |x + i*q| with
// q(n) = (x(n - P/4) - x(n + P/4)) / 2. It is exactly half the amplitude at
// the centre of any symmetric edge, whatever the carrier's phase, and its
// crossing there is well defined while the edge is wider than half a period.
std::vector<double> toneEnvelope(const std::vector<float>& samples, double period);

// The steady amplitude: the median of the envelope where it is near its top.
double steadyAmplitude(const std::vector<double>& envelope);

// Every stretch where the envelope is at or above half the amplitude.
std::vector<MeasuredTone> findTones(const std::vector<double>& envelope, double amplitude);

}  // namespace tastenmeister
