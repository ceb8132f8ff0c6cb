#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/real/sound/tone_synth.h"

namespace tastenmeister {

using AudioClock = std::chrono::steady_clock;

// Tone on at hertz (0: off) at an instant of the program's logical timeline.
struct ToneStamp {
  AudioClock::time_point at;
  int hertz = 0;
};

// What the program has told the sound since the last buffer.
struct TimelineNews {
  std::vector<ToneStamp> stamps;
  // No stamp will come before this instant (the end of the current wait).
  AudioClock::time_point horizon;
  // The program waits for input (not merely held up): the best time to
  // take up the clock difference.
  bool waitingForInput = false;
};

struct TimelineTuning {
  double edgeMs = 4.0;           // full width of a raised-cosine edge
  double marginMs = 1.5;         // how late a stamp may arrive after its instant
  double slackMs = 2.0;          // extra delay tolerated before a silence is shortened
  double keyWaitSlackMs = 0.25;  // the same while the program waits for input
  // The most one silence between tones is shortened by: the difference is
  // spread over many silences so that each stays close to its length.
  double shortenPerSilenceMs = 0.4;
  float amplitude = 0.5f;
};

// The audio side of the logical timeline: maps stamps (system clock) to exact
// sample positions and renders them. The device pulls buffers at its own
// pace; the difference between its clock and the system clock is taken up
// only while no tone sounds, so every tone keeps its length to the sample,
// and most closely while the program waits for input (the sound has passed
// the end of its last wait and nothing new has come).
// Holds no clock of its own: the callback passes the time it was called.
class SoundTimeline {
 public:
  SoundTimeline(int sampleRate, int bufferFrames, TimelineTuning tuning = {});

  void take(TimelineNews& news);
  // Renders the buffer the device asked for at now (a device that pulls).
  void fill(float* out, int frames, AudioClock::time_point now);

  // The device takes the next sample at now: keeps the timeline's mapping
  // just ahead of it, taking up the clock difference while no tone sounds.
  // The next frames samples are rendered at once. Returns whether the
  // mapping moved.
  bool observe(AudioClock::time_point now, int frames);
  // Writes the next frames samples (mono).
  void render(float* out, int frames);
  // Renders up to the sample position, throwing the samples away.
  void advanceTo(int64_t position);

  // Index of the next sample to render.
  int64_t position() const { return synth_.position(); }
  // Nothing sounds, nothing is scheduled and no stamp is waiting.
  bool idle() const { return synth_.idle() && pending_.empty(); }

  // The instant of the timeline that the next sample to render stands for.
  AudioClock::time_point renderedUntil() const;
  // How far the device pulls ahead of the system clock, in samples (the
  // largest recent value; above 0 stamps could come too late).
  double lead() const;

 private:
  double positionOf(AudioClock::time_point at) const;
  double samplesOf(AudioClock::duration d) const;
  void start(AudioClock::time_point now);
  bool absorbClockDifference(int frames);
  void shiftTimeline(double samples);
  void convertDue(int frames);
  void apply(const ToneStamp& stamp, double position);

  int sampleRate_;
  TimelineTuning tuning_;
  ToneSynth synth_;
  double maxHalf_;     // samples
  double staleLimit_;  // samples
  AudioClock::duration lag_;

  bool started_ = false;
  AudioClock::time_point anchorTime_;
  double anchorPos_ = 0.0;

  std::deque<ToneStamp> pending_;
  AudioClock::time_point horizon_;
  bool waitingForInput_ = false;
  double shortenLeft_ = 0.0;  // samples this silence may still lose

  bool haveLastSwitch_ = false;
  AudioClock::time_point lastSwitch_;
  double lastEdgeEnd_ = 0.0;

  std::array<double, 64> leads_{};
  size_t leadCount_ = 0;
  size_t leadNext_ = 0;
};

}  // namespace tastenmeister
