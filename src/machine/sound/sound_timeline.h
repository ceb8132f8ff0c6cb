#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/clock_units.h"
#include "machine/sound/tone_synth.h"

namespace tastenmeister {

// Tone on at hertz (0: off) at an instant of the program's logical timeline.
struct ToneStamp {
  Clock::time_point at;
  int hertz = 0;
  // The program's timeline had moved up to now after a wait for input: no
  // silence before this tone has a length to keep.
  bool fromNow = false;
};

// What the program has told the sound since the last buffer.
struct TimelineNews {
  std::vector<ToneStamp> stamps;
  // No stamp will come before this instant (the end of the current wait).
  Clock::time_point horizon;
  // The program waits for input (not merely held up): the silence until
  // the key has no length to keep, so the timeline may go back to where
  // the device stands.
  bool waitingForInput = false;
};

struct TimelineTuning {
  double edgeMs = 4.0;    // full width of a raised-cosine edge
  double marginMs = 1.5;  // how late a stamp may arrive after its instant
  // How far the program runs ahead of the sound while it sends: a wait
  // returns this much before its end, so that its stamps reach the sound
  // before the device needs them even when the program wakes late. Only a
  // hold-up longer than this restarts the timeline. A device that runs
  // ahead of the timeline by less still gets every stamp in time.
  double lookaheadMs = 30.0;
  // While the program waits for input, a device this much behind the
  // timeline is caught up with.
  double keyWaitSlackMs = 0.25;
  // Each silence takes up at most this much of the device's drift, so that
  // no silence is heard a sample off; the rest waits for later silences, up
  // to driftHeldMs (at most a third of the lookahead). Beyond that it is
  // taken as it comes.
  double driftStepSamples = 0.9;
  double driftHeldMs = 10.0;
  float amplitude = 0.5f;
};

// The audio side of the logical timeline: maps stamps (system clock) to exact
// sample positions and renders them, for a device that pulls buffers at its
// own pace (SDL) or a server's queue written ahead (WriteAheadQueue). The
// mapping moves in these ways only, and never while a tone sounds: by the
// device's measured drift, at its own rate; to where the device stands while
// the program waits for input; after a device that has run ahead by more
// than the program's lookahead; and with a tone that starts later than the
// device could play it, so that the tone and everything after it stay whole.
// Holds no clock of its own: the caller passes the time.
class SoundTimeline {
 public:
  SoundTimeline(int sampleRate, int bufferFrames, TimelineTuning tuning = {});

  // Takes up the news: its stamps join the pending ones, its horizon and
  // waiting-for-input flag replace the old ones.
  void applyNews(TimelineNews& news);
  // Renders the buffer the device asked for at now (a device that pulls);
  // driftPpm as in observe.
  void fill(float* out, int frames, Clock::time_point now, double driftPpm);

  // The device takes the next sample at now and runs driftPpm faster than
  // the system clock: keeps the timeline's mapping with it while no tone
  // sounds. The next frames samples are rendered at once. Returns whether
  // the mapping moved.
  bool observe(Clock::time_point now, int frames, double driftPpm);
  // Writes the next frames samples (mono).
  void render(float* out, int frames);
  // Renders up to the sample position, throwing the samples away.
  void advanceTo(int64_t position);

  // Index of the next sample to render.
  int64_t position() const { return synth_.position(); }
  // Nothing sounds, nothing is scheduled and no stamp is waiting.
  bool idle() const { return synth_.idle() && pending_.empty(); }

  // The instant of the timeline that the next sample to render stands for.
  Clock::time_point renderedUntil() const { return instantOf(double(synth_.position())); }
  // The instant of the timeline that the sample at position stands for.
  Clock::time_point instantOf(double position) const;
  // How far the device pulls ahead of the system clock, in samples (the
  // largest recent value; above 0 stamps could come too late).
  double lead() const;

 private:
  double positionOf(Clock::time_point at) const;
  double samplesOf(Clock::duration d) const;
  void start(Clock::time_point now);
  bool followDevice(int frames);
  double driftStep() const;
  bool waitingForKey() const;
  void shiftTimeline(double samples);
  void convertDue(int frames);
  void apply(const ToneStamp& stamp, double position);

  int sampleRate_;
  TimelineTuning tuning_;
  ToneSynth synth_;
  double maxHalf_;     // samples
  double staleLimit_;  // samples
  Clock::duration lag_;

  bool started_ = false;
  Clock::time_point anchorTime_;
  double anchorPos_ = 0.0;
  // The device's drift since the mapping last followed it, in samples.
  Clock::time_point driftSince_;
  double driftOwed_ = 0.0;
  double driftHeld_;             // samples
  bool driftStepTaken_ = false;  // in the current silence

  std::deque<ToneStamp> pending_;
  Clock::time_point horizon_;
  bool waitingForInput_ = false;

  bool haveLastSwitch_ = false;
  Clock::time_point lastSwitch_;
  double lastEdgeEnd_ = 0.0;

  std::array<double, 64> leads_{};
  size_t leadCount_ = 0;
  size_t leadNext_ = 0;
};

}  // namespace tastenmeister
