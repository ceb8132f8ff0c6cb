#pragma once

#include <chrono>
#include <cstdint>

namespace tastenmeister {

// The speaker: a shaped sine on the sound card, switched on and off at
// instants of a logical timeline so that every element is exact to the sample.
// Without a sound device it is silent and keeps the same timing.
class Sound {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts opening the audio device in the background and returns at once.
  Sound();
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // Tone on at the current logical instant (replacing a sounding tone).
  void toneOn(int hertz);
  // Tone off at the current logical instant.
  void toneOff();
  // Moves the logical timeline on by ms; returns the instant the wait ends.
  Clock::time_point advance(int64_t ms);
  // The program waited for input that had not come yet: the timeline starts
  // again from now.
  void reanchor();

 private:
  Clock::time_point logicalNow_;
};

}  // namespace tastenmeister
