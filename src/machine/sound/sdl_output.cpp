#include <algorithm>
#include <thread>
#include <vector>

#include "machine/blocked_signals_thread.h"
#include "machine/sdl_library.h"
#include "machine/sdl_subsystem.h"
#include "machine/sound/drift_estimate.h"
#include "machine/sound/sound_output.h"

namespace tastenmeister {

namespace {

// SDL pulls buffers on its audio thread. The opening thread keeps its own
// reference: should it still hang in a driver when the program ends, it
// finishes and cleans up alone.
struct SdlState {
  explicit SdlState(std::shared_ptr<SoundLink> l) : link(std::move(l)) {}

  static void callback(void* self, Uint8* stream, int bytes) {
    static_cast<SdlState*>(self)->fill(reinterpret_cast<float*>(stream), bytes);
  }
  void open();
  void fill(float* out, int bytes);
  void release();

  std::shared_ptr<SoundLink> link;
  std::mutex mutex;  // the opening against the end
  std::condition_variable openerFinished;
  bool openerDone = false;
  bool closing = false;
  bool releasedByOpener = false;

  // Opening thread, then the audio thread.
  std::unique_ptr<SdlSubsystem> audio;
  SDL_AudioDeviceID deviceId = 0;
  int channels = 1;
  std::optional<SoundTimeline> timeline;
  std::optional<DriftEstimate> drift;
  TimelineNews news;
  std::vector<float> mono;
};

void SdlState::open() {
  auto subsystem = std::make_unique<SdlSubsystem>(SDL_INIT_AUDIO);
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec have{};
  if (subsystem->started()) {
    SDL_AudioSpec want{};
    want.freq = link->options.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(link->options.bufferFrames);
    want.callback = &SdlState::callback;
    want.userdata = this;
    std::lock_guard<std::mutex> guard(sdlLock());
    id = subsystem->sdl().OpenAudioDevice(nullptr, 0, &want, &have,
                                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE |
                                              SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                              SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  }
  std::optional<SoundDevice> device;
  if (id != 0) {
    timeline.emplace(have.freq, have.samples, link->options.tuning);
    drift.emplace(have.freq);
    mono.resize(have.samples);
    channels = std::max<int>(have.channels, 1);
    deviceId = id;
    audio = std::move(subsystem);
    const char* driver = audio->sdl().GetCurrentAudioDriver();
    device = SoundDevice{driver ? driver : "", have.freq, have.samples, have.channels};
  }
  link->deviceChanged(device);
  bool releaseNow = false;
  {
    std::lock_guard<std::mutex> guard(mutex);
    openerDone = true;
    releaseNow = releasedByOpener = closing;
  }
  openerFinished.notify_all();
  if (releaseNow) {
    release();
  } else if (id != 0) {
    audio->sdl().PauseAudioDevice(id, 0);
  }
  // SDL keeps error texts per thread and frees them only when asked.
  if (const SdlLibrary* sdl = sdlLibrary()) sdl->TLSCleanup();
}

void SdlState::fill(float* out, int bytes) {
  const Clock::time_point now = Clock::now();
  // The device asks for the samples from this position on at now.
  drift->observe(now, static_cast<double>(timeline->position()));
  const int frames = bytes / static_cast<int>(sizeof(float)) / channels;
  if (mono.size() < static_cast<size_t>(frames)) mono.resize(frames);
  link->moveNewsInto(news);
  timeline->applyNews(news);
  // The timeline keeps the device's clock: there is no drift left for it.
  link->deviceRate(drift->ppm(), now);
  timeline->fill(mono.data(), frames, link->deviceTime(now), 0.0);
  for (int i = 0; i < frames; ++i) std::fill_n(out + i * channels, channels, mono[i]);
  link->rendered(timeline->renderedUntil());
  if (link->options.onBuffer) link->options.onBuffer(mono.data(), frames, now);
}

void SdlState::release() {
  if (deviceId != 0) {
    std::lock_guard<std::mutex> guard(sdlLock());
    audio->sdl().CloseAudioDevice(deviceId);
  }
  deviceId = 0;
  audio.reset();
}

class SdlOutput : public SoundOutput {
 public:
  explicit SdlOutput(std::shared_ptr<SoundLink> link)
      : state_(std::make_shared<SdlState>(std::move(link))) {
    opener_ = threadWithSignalsBlocked([state = state_] { state->open(); });
    // Without a thread to open it, no device: the sound is silent.
    if (!opener_.joinable()) {
      state_->openerDone = true;
      state_->link->deviceChanged(std::nullopt);
    }
  }
  ~SdlOutput() override {
    bool finished;
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      state_->closing = true;
      // A driver that does not answer must not hold up the end.
      finished = state_->openerFinished.wait_for(lock, std::chrono::seconds(1),
                                                 [&] { return state_->openerDone; });
    }
    if (!finished) {
      opener_.detach();
      return;
    }
    if (opener_.joinable()) opener_.join();
    if (!state_->releasedByOpener) state_->release();
  }

 private:
  std::shared_ptr<SdlState> state_;
  std::thread opener_;
};

}  // namespace

std::unique_ptr<SoundOutput> startSdlOutput(std::shared_ptr<SoundLink> link) {
  return std::make_unique<SdlOutput>(std::move(link));
}

}  // namespace tastenmeister
