/*
 * Switchings are queued as edges and turned into samples later: switchOn and switchOff append an
 * edge and note the pitch that holds after it, and render takes edges from the front as their
 * samples come. It looks only at the front, so edges must be queued in the order of their
 * positions.
 */
#include "machine/sound/tone_synth.h"

#include "machine/sound/sound_math.h"

namespace tastenmeister {

ToneSynth::ToneSynth(int sampleRate, float amplitude)
    : sampleRate_(sampleRate), amplitude_(amplitude) {}

void ToneSynth::switchOn(double position, double halfWidth, int hertz) {
  if (!audible(hertz, sampleRate_)) {
    switchOff(position, halfWidth);
    return;
  }
  if (soundingHertz_ == hertz) return;
  // While sounding only the pitch changes, at the instant itself.
  double width = soundingHertz_ != 0 ? 0.0 : halfWidth;
  edges_.push_back({position, width, 1.0, hertz});
  soundingHertz_ = hertz;
}

void ToneSynth::switchOff(double position, double halfWidth) {
  if (soundingHertz_ == 0) return;
  edges_.push_back({position, halfWidth, 0.0, 0});
  soundingHertz_ = 0;
}

void ToneSynth::render(float* out, int frames) {
  for (int i = 0; i < frames; ++i, ++position_) {
    const auto n = static_cast<double>(position_);
    double level = level_;
    while (!edges_.empty()) {
      const Edge& edge = edges_.front();
      const double start = edge.position - edge.halfWidth;
      if (n < start) break;
      if (!inEdge_) {
        inEdge_ = true;
        edgeFrom_ = level_;
        if (edge.hertz != 0) step_ = static_cast<double>(edge.hertz) / sampleRate_;
      }
      // An edge of zero width ends here on its first sample, so the division below never meets it.
      // The loop then goes on, as the next edge may be due at this same sample.
      if (n >= edge.position + edge.halfWidth) {
        level = level_ = edge.target;
        inEdge_ = false;
        edges_.pop_front();
        continue;
      }
      // A raised cosine: 0.5 - 0.5 cos(pi u) is sin(pi u / 2) squared.
      const double quarter = sineOfTurns((n - start) / (2 * edge.halfWidth) / 4);
      // With position 10 and halfWidth 2 the edge starts at 8; at n = 10 the sine of an eighth of
      // a turn, squared, gives 0.5.
      const double rise = quarter * quarter;
      level = edgeFrom_ + (edge.target - edgeFrom_) * rise;
      break;
    }
    out[i] = level == 0.0 ? 0.0f : static_cast<float>(amplitude_ * level * sineOfTurns(phase_));
    phase_ += step_;
    // One subtraction is enough: an audible pitch keeps step_ below half a period.
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace tastenmeister
