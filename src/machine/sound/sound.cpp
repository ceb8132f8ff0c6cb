#include "machine/sound/sound.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "machine/sound/stale_stamps.h"
#ifdef TASTEN_PULSE
#include "machine/sound/background_start.h"
#include "machine/sound/pulse_library.h"
#endif

namespace tastenmeister {

namespace {

// Whether a PulseAudio or PipeWire server is there to take the sound: one
// named by PULSE_SERVER, or the socket of the user's or the system's
// server. Looking costs no wait, whatever state the server is in.
[[maybe_unused]] bool soundServerRuns() {
  const char* server = getenv("PULSE_SERVER");
  if (server != nullptr && *server != '\0') return true;
  std::vector<std::string> sockets;
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    sockets.push_back(std::string(runtime) + "/pulse/native");
  }
  sockets.push_back("/run/user/" + std::to_string(getuid()) + "/pulse/native");
  sockets.push_back("/run/pulse/native");
  sockets.push_back("/var/run/pulse/native");
  struct stat status {};
  return std::any_of(sockets.begin(), sockets.end(), [&](const std::string& path) {
    return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
  });
}

}  // namespace

Sound::Sound() : Sound(SoundOptions{}) {}

Sound::Sound(SoundOptions options)
    : link_(std::make_shared<SoundLink>(std::move(options))),
      lookahead_(fromMs(std::max(link_->options.tuning.lookaheadMs, 0.0))),
      // A stamp may come as late as the sound's margin allows.
      timeline_(now(), fromMs(link_->options.tuning.marginMs)) {
  link_->inbox.horizon = timeline_.current();
#ifdef TASTEN_PULSE
  // SDL where a driver of its own has been asked for (a file, a test), or
  // where no sound server runs (the Linux console with ALSA only).
  const char* driver = getenv("SDL_AUDIODRIVER");
  const bool sdlAsked = driver != nullptr && *driver != '\0';
  if (!sdlAsked && soundServerRuns()) {
    // The server's library is loaded on the way, away from the first screen.
    output_ = startInBackground([link = link_] {
      return pulseLibraryLoads() ? startPulseOutput(link) : startSdlOutput(link);
    });
  } else {
    output_ = startSdlOutput(link_);
  }
#else
  output_ = startSdlOutput(link_);
#endif
}

Sound::~Sound() = default;

Clock::time_point Sound::now() const {
  return link_->deviceTime(link_->options.programClock ? link_->options.programClock()
                                                       : Clock::now());
}

Clock::time_point Sound::wakeAt() const {
  return link_->systemTime(timeline_.current()) - lookahead_;
}

void Sound::tell(News news) {
  {
    std::lock_guard<std::mutex> guard(link_->mutex);
    link_->inbox.horizon = timeline_.current();
    link_->inbox.waitingForInput = news == News::kWaitingForInput;
  }
  output_->wake(news == News::kStamp);
}

void Sound::stamp(int hertz) {
  // Read before the lock: the device's clock takes the same lock.
  const Clock::time_point instant = now();
  const Clock::time_point at = timeline_.stampAt(instant, hertz != 0);
  {
    std::lock_guard<std::mutex> guard(link_->mutex);
    std::vector<ToneStamp>& stamps = link_->inbox.stamps;
    stamps.push_back({at, hertz, hertz != 0 && timeline_.fromNow()});
    // Stamps nobody takes (no device).
    if (stamps.size() > kInboxTrimAbove) dropStaleStamps(stamps, instant - kInboxStaleAfter);
  }
  tell(News::kStamp);
}

void Sound::toneOn(int hertz) {
  stamp(hertz);
}
void Sound::toneOff() {
  stamp(0);
}

Clock::time_point Sound::advance(int64_t ms) {
  const Clock::time_point end = timeline_.advance(ms, now());
  tell(News::kLaterEnd);
  return end;
}

void Sound::waitingForInput() {
  tell(News::kWaitingForInput);
}

void Sound::reanchor() {
  timeline_.reanchor(now());
  tell(News::kWaitingForInput);
}

std::optional<SoundDevice> Sound::waitForDevice(Clock::duration timeout) {
  std::unique_lock<std::mutex> lock(link_->mutex);
  link_->changed.wait_for(lock, timeout, [&] { return link_->firstTryDone; });
  return link_->device;
}

bool Sound::waitRendered(Clock::time_point at, Clock::duration timeout) {
  const Clock::time_point giveUp = Clock::now() + timeout;
  if (!waitForDevice(timeout)) return false;
  while (link_->renderedUntil.load() < at.time_since_epoch().count()) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tastenmeister
