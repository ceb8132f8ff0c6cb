#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "machine/clock_units.h"
#include "machine/sound/program_timeline.h"
#include "machine/sound/sound_output.h"

namespace tastenmeister {

// The speaker: a shaped sine, switched on and off at instants of a logical
// timeline so that every element is exact to the sample; played through a
// sound server with PulseAudio's client library, or through SDL's audio
// where none runs.
// Without a sound device it is silent and keeps the same timing; a device
// that comes (back) later is used from then on.
class Sound {
 public:
  // Starts looking for the audio device in the background and returns at once.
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
  // The timeline keeps the sound device's clock: a wait ends when the
  // device has played that long, so that every element is exact on it.
  Clock::time_point advance(int64_t ms);
  // When the program is to wake for the end of the current wait, on the
  // system clock: the lookahead before it, so that its next stamps reach
  // the sound ahead of the device even when it wakes a little late.
  Clock::time_point wakeAt() const;
  // How long before a wait's end the program wakes.
  Clock::duration lookahead() const { return lookahead_; }
  // The program waited for input that had not come yet: the timeline starts
  // again from now.
  void reanchor();
  // The program is about to wait for input: the best time for the sound to
  // take up the difference between the device's clock and the system's.
  void waitingForInput();

  // Waits until the first try to open a device is over; the device, if one opened.
  std::optional<SoundDevice> waitForDevice(Clock::duration timeout);
  // Waits until the device has been handed the sound up to the instant at;
  // false without a device or when the timeout passes first.
  bool waitRendered(Clock::time_point at, Clock::duration timeout);

 private:
  // What the program tells the sound's thread.
  enum class News {
    kStamp,            // a tone switches
    kLaterEnd,         // the current wait ends later
    kWaitingForInput,  // the program waits for a key or a button
  };
  void stamp(int hertz);
  void tell(News news);
  Clock::time_point now() const;

  std::shared_ptr<SoundLink> link_;
  Clock::duration lookahead_;
  std::unique_ptr<SoundOutput> output_;
  ProgramTimeline timeline_;
};

}  // namespace tastenmeister
