#include "platform/real/sound.h"

namespace tastenmeister {

// Silent placeholder that keeps the timeline until the audio output lands.
Sound::Sound() : logicalNow_(Clock::now()) {}
Sound::~Sound() = default;
void Sound::toneOn(int) {}
void Sound::toneOff() {}

Sound::Clock::time_point Sound::advance(int64_t ms) {
  if (ms > 0) logicalNow_ += std::chrono::milliseconds(ms);
  return logicalNow_;
}

void Sound::reanchor() {
  logicalNow_ = Clock::now();
}

}  // namespace tastenmeister
