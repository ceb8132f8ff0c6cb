#pragma once

#include <cstdint>
#include <deque>

namespace tastenmeister {

// Turns switching instants, given as (fractional) sample positions, into a
// shaped sine. One oscillator: a tone rises and falls along a raised cosine
// centred on its instant, so the envelope is at exactly half amplitude there;
// a change of pitch while sounding keeps phase and amplitude.
class ToneSynth {
 public:
  ToneSynth(int sampleRate, float amplitude);

  // The tone at hertz reaches half amplitude at position, rising over
  // 2 * halfWidth samples centred there; while sounding, the pitch changes at
  // position instead. A pitch that cannot be rendered (not above 0, not below
  // half the sample rate) counts as silence.
  void switchOn(double position, double halfWidth, int hertz);
  // The sounding tone falls to half amplitude at position, over 2 * halfWidth samples.
  void switchOff(double position, double halfWidth);

  // Writes the next frames samples (mono) and moves on by as many.
  void render(float* out, int frames);

  // Index of the next sample render writes.
  int64_t position() const { return position_; }
  // True when nothing sounds now and no switching is scheduled.
  bool idle() const { return level_ == 0.0 && edges_.empty(); }
  // True when a tone sounds at the end of the scheduled switchings.
  bool sounding() const { return soundingHertz_ != 0; }
  static bool audible(int hertz, int sampleRate) {
    return hertz > 0 && 2 * static_cast<int64_t>(hertz) < sampleRate;
  }

 private:
  struct Edge {
    double position;
    double halfWidth;
    double target;  // level after the edge: 1 sounding, 0 silent
    int hertz;      // pitch from the edge on (0: keep)
  };

  int sampleRate_;
  float amplitude_;
  int64_t position_ = 0;
  double phase_ = 0.0;  // in periods, 0 to 1
  double step_ = 0.0;   // periods per sample
  double level_ = 0.0;  // envelope after the last finished edge
  double edgeFrom_ = 0.0;
  bool inEdge_ = false;
  int soundingHertz_ = 0;
  std::deque<Edge> edges_;
};

}  // namespace tastenmeister
