#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/real/audio_timeline.h"

namespace tastenmeister {

struct SoundOptions {
  int sampleRate = 48000;
  // Frames per device buffer: the program hands the sound over in pieces
  // this small, so a typed key sounds at once.
  int bufferFrames = 256;
  // What a PulseAudio server keeps queued ahead of the sound card, in ms
  // (0: leave it to SDL, which asks for a single buffer and then plays with
  // holes when the audio thread is a few ms late). A value the user set in
  // PULSE_LATENCY_MSEC is kept.
  int pulseLatencyMs = 20;
  TimelineTuning tuning;
  // Called on the audio thread with each buffer handed to the device (mono)
  // and the instant the device asked for it; for measurements.
  std::function<void(const float* samples, int frames, AudioClock::time_point asked)> onBuffer;
};

// The sound device as opened.
struct SoundDevice {
  std::string driver;
  int sampleRate = 0;
  int bufferFrames = 0;
  int channels = 0;
};

// The speaker: a shaped sine on the sound card, switched on and off at
// instants of a logical timeline so that every element is exact to the sample.
// Without a sound device it is silent and keeps the same timing.
class Sound {
 public:
  using Clock = AudioClock;

  // Starts opening the audio device in the background and returns at once.
  Sound();
  explicit Sound(SoundOptions options);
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

  // Waits until the background opening is over; the device, if one opened.
  std::optional<SoundDevice> waitForDevice(Clock::duration timeout);
  // Waits until the device has been handed the sound up to the instant at;
  // false without a device or when the timeout passes first.
  bool waitRendered(Clock::time_point at, Clock::duration timeout);

  struct Shared;

 private:
  void stamp(int hertz);

  std::shared_ptr<Shared> shared_;
  std::thread opener_;
  Clock::time_point logicalNow_;
};

}  // namespace tastenmeister
