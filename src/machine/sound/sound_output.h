#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "machine/sound/device_clock.h"
#include "machine/sound/sound_timeline.h"

namespace tastenmeister {

struct SoundOptions {
  int sampleRate = 48000;
  // Sound written ahead into a sound server's queue, in ms: the device never
  // runs dry while the program is late by less. It is replaced from the
  // device's position on as the program goes on, so it adds no delay.
  int aheadMs = 50;
  // How far ahead of the listener the sound server's device may take
  // samples, in ms: most of the time from a key to its tone.
  int deviceLatencyMs = 3;
  // Frames per buffer where SDL plays the sound (SDL_AUDIODRIVER names a
  // driver, or no sound server's socket is there).
  int bufferFrames = 256;
  TimelineTuning tuning;
  // Called on the sound's thread with the samples handed to the device
  // (mono), how many there are and the instant; for measurements.
  std::function<void(const float* samples, int frames, Clock::time_point at)> onBuffer;
  // The clock the program's side of the timeline reads (a test's own clock);
  // unset: the system's.
  std::function<Clock::time_point()> programClock;
};

// The sound device as opened.
struct SoundDevice {
  std::string driver;
  int sampleRate = 0;
  int bufferFrames = 0;
  int channels = 0;
};

// What the program thread and the sound's own thread share. The program
// only ever holds the mutex for a moment, whatever the sound server does.
struct SoundLink {
  explicit SoundLink(SoundOptions o) : options(std::move(o)) {}

  // The sound's thread: the program's news moved into its own copy.
  void moveNewsInto(TimelineNews& into) {
    std::lock_guard<std::mutex> guard(mutex);
    into.stamps.insert(into.stamps.end(), inbox.stamps.begin(), inbox.stamps.end());
    inbox.stamps.clear();
    into.horizon = inbox.horizon;
    into.waitingForInput = inbox.waitingForInput;
  }
  bool stampsWaiting() {
    std::lock_guard<std::mutex> guard(mutex);
    return !inbox.stamps.empty();
  }
  // A device opened (or none could be, or it was lost).
  void deviceChanged(std::optional<SoundDevice> now) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      device = std::move(now);
      firstTryDone = true;
    }
    changed.notify_all();
  }
  void rendered(Clock::time_point until) { renderedUntil.store(until.time_since_epoch().count()); }
  // The device's clock, which the timeline keeps, at a system instant, and
  // back.
  Clock::time_point deviceTime(Clock::time_point system) {
    std::lock_guard<std::mutex> guard(mutex);
    return clock.toDevice(system);
  }
  Clock::time_point systemTime(Clock::time_point onDevice) {
    std::lock_guard<std::mutex> guard(mutex);
    return clock.toSystem(onDevice);
  }
  // The sound's thread: the device runs ppm faster than the system clock.
  void deviceRate(double ppm, Clock::time_point now) {
    std::lock_guard<std::mutex> guard(mutex);
    clock.setRate(ppm, now);
  }

  const SoundOptions options;
  std::mutex mutex;  // guards everything below but the atomic
  std::condition_variable changed;
  TimelineNews inbox;
  DeviceClock clock;
  bool firstTryDone = false;
  std::optional<SoundDevice> device;
  std::atomic<Clock::rep> renderedUntil{0};
};

// Where the sound goes: a thread of its own that takes the news from the link.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // The program has news for the sound (called on the program thread):
  // a new stamp, or only a later end of the current wait.
  virtual void wake(bool stamped) { (void)stamped; }
};

// Through a PulseAudio (or PipeWire) server, with PulseAudio's client library.
std::unique_ptr<SoundOutput> startPulseOutput(std::shared_ptr<SoundLink> link);
// Through SDL's audio: the driver SDL_AUDIODRIVER names, or SDL's own choice
// (ALSA on the Linux console) where no sound server runs.
std::unique_ptr<SoundOutput> startSdlOutput(std::shared_ptr<SoundLink> link);

}  // namespace tastenmeister
