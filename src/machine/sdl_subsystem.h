#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace tastenmeister {

struct SdlLibrary;

// SDL keeps its subsystems in process-wide state that is not safe to start
// and stop from two threads at once: the sound's opening thread and the
// joystick take this lock around every start, stop and device opening.
std::mutex& sdlLock();

// One started SDL subsystem (SDL_INIT_AUDIO, SDL_INIT_JOYSTICK), stopped
// again when it goes. SDL is kept from installing signal handlers, from
// writing to the terminal, which belongs to the screen, and from starting a
// D-Bus daemon that would outlive the program. SDL itself is loaded by the
// first one (sdlLibrary()); without it none starts.
class SdlSubsystem {
 public:
  explicit SdlSubsystem(uint32_t flags);
  // Starts it only if no other thread is in SDL just now (the audio
  // device's opening may take seconds); nullptr otherwise.
  static std::unique_ptr<SdlSubsystem> startIfFree(uint32_t flags);
  ~SdlSubsystem();
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;

  bool started() const { return started_; }
  // SDL's functions; only while started().
  const SdlLibrary& sdl() const { return *sdl_; }

 private:
  // With sdlLock() held by the caller.
  SdlSubsystem(uint32_t flags, const std::unique_lock<std::mutex>& held);

  uint32_t flags_;
  const SdlLibrary* sdl_;
  bool started_ = false;
};

}  // namespace tastenmeister
