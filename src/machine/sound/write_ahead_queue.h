#pragma once

#include <cstdint>
#include <vector>

#include "machine/sound/sound_timeline.h"

namespace tastenmeister {

// The sound written ahead into a sound server's queue, where it can still be
// replaced until the device takes it. Written well ahead, the device never
// runs dry when the program is a few ms late; replaced from the device's
// frontier on whenever the program says something new, a key still sounds at
// once. One timeline stands at the frontier (what the device has taken is
// final), a copy of it at the end of what was written.
class WriteAheadQueue {
 public:
  // The queue begins at the stream's sample start: a stream that was paused
  // goes on from where it stood, and nothing before is rendered again.
  WriteAheadQueue(int sampleRate, int aheadFrames, TimelineTuning tuning, int64_t start = 0);

  // Samples to write at an absolute position of the stream.
  struct Write {
    int64_t position = 0;
    const float* samples = nullptr;
    int frames = 0;
    // The samples begin in a silence with no length to keep (a tone the
    // program stamped from now, after waiting for input): their leading
    // silence may be left out and the rest played wherever the device
    // stands.
    bool fromSilence = false;
  };
  // At now the device takes samples from frontier on and runs driftPpm
  // faster than the system clock; news is what the program said since the
  // last update. Returns what to write: from the frontier when anything
  // changed, otherwise the new end.
  Write update(Clock::time_point now, int64_t frontier, TimelineNews& news, double driftPpm);

  // Nothing sounds or is scheduled in what was written, and nothing waits.
  bool silent() const { return committed_.idle() && ahead_.idle(); }
  Clock::time_point renderedUntil() const { return committed_.renderedUntil(); }
  // The instant of the timeline that the sample at a position of the stream
  // stands for.
  Clock::time_point instantAt(double position) const {
    return committed_.instantOf(position - double(start_));
  }

 private:
  SoundTimeline committed_;
  SoundTimeline ahead_;
  int aheadFrames_;
  int64_t start_;
  int64_t written_ = 0;  // from start_ on, as the timelines count
  bool started_ = false;
  Clock::time_point horizon_;
  bool waitingForInput_ = false;
  std::vector<float> buffer_;
};

}  // namespace tastenmeister
