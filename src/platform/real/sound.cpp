#include "platform/real/sound.h"

#include <SDL.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/real/audio_sdl.h"

namespace tastenmeister {

// What the program thread, the opening thread and the audio thread share.
// The opening thread keeps its own reference: should it still hang in a
// sound server when the program ends, it finishes and cleans up alone.
struct Sound::Shared {
  explicit Shared(SoundOptions o) : options(std::move(o)) {}

  static void callback(void* self, Uint8* stream, int bytes) {
    static_cast<Shared*>(self)->fill(reinterpret_cast<float*>(stream), bytes);
  }
  void open();
  void fill(float* out, int bytes);
  void release();

  const SoundOptions options;

  std::mutex mutex;  // guards everything from here to the audio thread's part
  std::condition_variable openerFinished;
  TimelineNews inbox;
  bool openerDone = false;
  bool silent = false;  // no device: stamps are not kept
  bool closing = false;
  bool releasedByOpener = false;
  SoundDevice device;

  // Opening thread, then the audio thread.
  std::unique_ptr<SdlSubsystem> audio;
  SDL_AudioDeviceID deviceId = 0;
  std::optional<AudioTimeline> timeline;
  std::vector<float> mono;
  std::atomic<Clock::rep> renderedUntil{0};
};

void Sound::Shared::open() {
  auto subsystem = std::make_unique<SdlSubsystem>(SDL_INIT_AUDIO);
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec have{};
  if (subsystem->started()) {
    SDL_AudioSpec want{};
    want.freq = options.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(options.bufferFrames);
    want.callback = &Shared::callback;
    want.userdata = this;
    std::lock_guard<std::mutex> guard(sdlLock());
    id = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                             SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                 SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  }
  if (id != 0) {
    timeline.emplace(have.freq, have.samples, options.tuning);
    mono.resize(have.samples);
    deviceId = id;
    audio = std::move(subsystem);
  }
  bool releaseNow = false;
  {
    std::lock_guard<std::mutex> guard(mutex);
    if (id != 0) {
      device = {SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "", have.freq,
                have.samples, have.channels};
    } else {
      silent = true;
      inbox.stamps.clear();
    }
    openerDone = true;
    releaseNow = releasedByOpener = closing;
  }
  openerFinished.notify_all();
  if (releaseNow) {
    release();
  } else if (id != 0) {
    SDL_PauseAudioDevice(id, 0);
  }
  SDL_TLSCleanup();  // SDL keeps error texts per thread and frees them only when asked
}

void Sound::Shared::fill(float* out, int bytes) {
  const Clock::time_point now = Clock::now();
  const int channels = std::max<int>(device.channels, 1);
  const int frames = bytes / static_cast<int>(sizeof(float)) / channels;
  if (mono.size() < static_cast<size_t>(frames)) mono.resize(frames);
  {
    std::lock_guard<std::mutex> guard(mutex);
    timeline->take(inbox);
  }
  timeline->fill(mono.data(), frames, now);
  for (int i = 0; i < frames; ++i) std::fill_n(out + i * channels, channels, mono[i]);
  renderedUntil.store(timeline->renderedUntil().time_since_epoch().count());
  if (options.onBuffer) options.onBuffer(mono.data(), frames, now);
}

void Sound::Shared::release() {
  if (deviceId != 0) {
    std::lock_guard<std::mutex> guard(sdlLock());
    SDL_CloseAudioDevice(deviceId);
  }
  deviceId = 0;
  audio.reset();
}

Sound::Sound() : Sound(SoundOptions{}) {}

Sound::Sound(SoundOptions options)
    : shared_(std::make_shared<Shared>(std::move(options))), logicalNow_(Clock::now()) {
  shared_->inbox.horizon = logicalNow_;
  // libpulse reads this when SDL connects its stream; set before the
  // opening thread exists.
  if (shared_->options.pulseLatencyMs > 0) {
    setenv("PULSE_LATENCY_MSEC", std::to_string(shared_->options.pulseLatencyMs).c_str(), 0);
  }
  opener_ = std::thread([shared = shared_] { shared->open(); });
}

Sound::~Sound() {
  bool finished;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->closing = true;
    // A sound server that does not answer must not hold up the end.
    finished = shared_->openerFinished.wait_for(lock, std::chrono::seconds(1),
                                                [&] { return shared_->openerDone; });
  }
  if (!finished) {
    opener_.detach();
    return;
  }
  opener_.join();
  if (!shared_->releasedByOpener) shared_->release();
}

void Sound::stamp(int hertz) {
  std::lock_guard<std::mutex> guard(shared_->mutex);
  if (shared_->silent) return;
  std::vector<ToneStamp>& stamps = shared_->inbox.stamps;
  stamps.push_back({logicalNow_, hertz});
  // Stamps nobody has taken for a second (the device is still opening or
  // stopped asking): only the newest of them still matters.
  if (stamps.size() > 64) {
    const Clock::time_point stale = Clock::now() - std::chrono::seconds(1);
    auto firstFresh = std::find_if(stamps.begin(), stamps.end(),
                                   [&](const ToneStamp& s) { return s.at >= stale; });
    if (firstFresh - stamps.begin() > 1) stamps.erase(stamps.begin(), firstFresh - 1);
  }
}

void Sound::toneOn(int hertz) {
  stamp(hertz);
}
void Sound::toneOff() {
  stamp(0);
}

Sound::Clock::time_point Sound::advance(int64_t ms) {
  // Held up far longer than any wake-up takes (stopped, or its output
  // blocked), the program starts its timeline again instead of rushing
  // through the time it lost.
  constexpr auto kStall = std::chrono::milliseconds(250);
  const Clock::time_point now = Clock::now();
  if (now - logicalNow_ > kStall) logicalNow_ = now;
  if (ms > 0) logicalNow_ += std::chrono::milliseconds(ms);
  std::lock_guard<std::mutex> guard(shared_->mutex);
  shared_->inbox.horizon = logicalNow_;
  return logicalNow_;
}

void Sound::reanchor() {
  logicalNow_ = std::max(logicalNow_, Clock::now());
  std::lock_guard<std::mutex> guard(shared_->mutex);
  shared_->inbox.horizon = logicalNow_;
}

std::optional<SoundDevice> Sound::waitForDevice(Clock::duration timeout) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  if (!shared_->openerFinished.wait_for(lock, timeout, [&] { return shared_->openerDone; }) ||
      shared_->silent) {
    return std::nullopt;
  }
  return shared_->device;
}

bool Sound::waitRendered(Clock::time_point at, Clock::duration timeout) {
  const Clock::time_point giveUp = Clock::now() + timeout;
  if (!waitForDevice(timeout)) return false;
  while (shared_->renderedUntil.load() < at.time_since_epoch().count()) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tastenmeister
