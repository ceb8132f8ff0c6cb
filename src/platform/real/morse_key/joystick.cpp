#include "platform/real/morse_key/joystick.h"

#include <SDL.h>

#include <algorithm>

#include "platform/real/sdl_subsystem.h"

namespace tastenmeister {

Joystick::Joystick() = default;

Joystick::~Joystick() {
  if (!subsystem_) return;
  {
    std::lock_guard<std::mutex> guard(sdlLock());
    for (SDL_Joystick* joystick : open_) SDL_JoystickClose(joystick);
  }
  open_.clear();
}

uint8_t Joystick::held() {
  if (!tried_) {
    // While the audio device is being opened (SDL's audio may hang in a
    // sound server), the joystick waits for a later poll.
    subsystem_ = SdlSubsystem::startIfFree(SDL_INIT_JOYSTICK);
    if (!subsystem_) return 0;
    tried_ = true;
    if (!subsystem_->started()) {
      subsystem_.reset();
    } else {
      // Nobody reads SDL's event queue: keep it from filling up.
      SDL_JoystickEventState(SDL_IGNORE);
      SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
      SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
    }
  }
  if (!subsystem_) return 0;
  // Reads the devices' states and notices joysticks plugged in or out.
  SDL_JoystickUpdate();
  followPlugging();
  uint8_t down = 0;
  for (SDL_Joystick* joystick : open_) {
    if (SDL_JoystickGetButton(joystick, 0)) down |= kButton1;
    if (SDL_JoystickGetButton(joystick, 1)) down |= kButton2;
  }
  return down;
}

void Joystick::followPlugging() {
  // Opening and closing devices is kept apart from the audio device's
  // opening, which may take long: then the next poll looks again.
  std::unique_lock<std::mutex> guard(sdlLock(), std::try_to_lock);
  if (!guard.owns_lock()) return;
  std::erase_if(open_, [](SDL_Joystick* joystick) {
    if (SDL_JoystickGetAttached(joystick)) return false;
    SDL_JoystickClose(joystick);
    return true;
  });
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    const bool known = std::any_of(open_.begin(), open_.end(), [&](SDL_Joystick* joystick) {
      return SDL_JoystickInstanceID(joystick) == id;
    });
    if (known || std::find(refused_.begin(), refused_.end(), id) != refused_.end()) continue;
    if (SDL_Joystick* joystick = SDL_JoystickOpen(index)) {
      open_.push_back(joystick);
    } else {
      refused_.push_back(id);
    }
  }
}

}  // namespace tastenmeister
