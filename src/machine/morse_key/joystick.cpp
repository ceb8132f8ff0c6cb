#include "machine/morse_key/joystick.h"

#include <algorithm>

#include "machine/sdl_library.h"
#include "machine/sdl_subsystem.h"

namespace tastenmeister {

namespace {
// How long after a device came SDL is asked every poll: it may learn of the
// device (from udev) a little after the node appeared.
constexpr auto kSettling = std::chrono::seconds(3);
}  // namespace

Joystick::Joystick(std::string folder) : folder_(std::move(folder)) {}

Joystick::~Joystick() {
  if (!subsystem_) return;
  {
    std::lock_guard<std::mutex> guard(sdlLock());
    for (SDL_Joystick* joystick : open_) subsystem_->sdl().JoystickClose(joystick);
  }
  open_.clear();
}

bool Joystick::startSdl(bool devicesChanged) {
  if (subsystem_) return true;
  if (!devicesChanged && !startWaiting_) return false;
  startWaiting_ = false;
  if (!watch_->joystickPresent()) return false;
  // While the audio device is being opened (SDL's audio may hang in a
  // sound server), the joystick waits for a later poll.
  subsystem_ = SdlSubsystem::startIfFree(SDL_INIT_JOYSTICK);
  if (!subsystem_) {
    startWaiting_ = true;
    return false;
  }
  if (!subsystem_->started()) {
    // No SDL to be had: the next device to come tries again.
    subsystem_.reset();
    return false;
  }
  // Nobody reads SDL's event queue: keep it from filling up.
  const SdlLibrary& sdl = subsystem_->sdl();
  sdl.JoystickEventState(SDL_IGNORE);
  sdl.EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
  sdl.EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
  return true;
}

uint8_t Joystick::held() {
  bool changed = false;
  if (!watch_) {
    watch_ = std::make_unique<JoystickWatch>(folder_);
    changed = true;  // the devices there already
  } else {
    changed = watch_->drainChanges();
  }
  if (changed) settling_ = Clock::now() + kSettling;
  if (!startSdl(changed)) return 0;
  // Reads the devices' states and notices joysticks plugged in or out.
  const SdlLibrary& sdl = subsystem_->sdl();
  sdl.JoystickUpdate();
  followPlugging();
  uint8_t down = 0;
  for (SDL_Joystick* joystick : open_) {
    if (sdl.JoystickGetButton(joystick, 0)) down |= kButton1;
    if (sdl.JoystickGetButton(joystick, 1)) down |= kButton2;
  }
  return down;
}

bool Joystick::needsFastPolling() const {
  return !open_.empty() || startWaiting_ || (subsystem_ && Clock::now() < settling_);
}

void Joystick::followPlugging() {
  // Opening and closing devices is kept apart from the audio device's
  // opening, which may take long: then the next poll looks again.
  std::unique_lock<std::mutex> guard(sdlLock(), std::try_to_lock);
  if (!guard.owns_lock()) {
    settling_ = std::max(settling_, Clock::now() + std::chrono::milliseconds(100));
    return;
  }
  const SdlLibrary& sdl = subsystem_->sdl();
  std::erase_if(open_, [&](SDL_Joystick* joystick) {
    if (sdl.JoystickGetAttached(joystick)) return false;
    sdl.JoystickClose(joystick);
    return true;
  });
  const int count = sdl.NumJoysticks();
  for (int index = 0; index < count; ++index) {
    const SDL_JoystickID id = sdl.JoystickGetDeviceInstanceID(index);
    const bool known = std::any_of(open_.begin(), open_.end(), [&](SDL_Joystick* joystick) {
      return sdl.JoystickInstanceID(joystick) == id;
    });
    if (known || std::find(refused_.begin(), refused_.end(), id) != refused_.end()) continue;
    if (SDL_Joystick* joystick = sdl.JoystickOpen(index)) {
      open_.push_back(joystick);
    } else {
      refused_.push_back(id);
    }
  }
}

}  // namespace tastenmeister
