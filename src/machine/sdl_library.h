#pragma once

#include <SDL.h>

namespace tastenmeister {

// The few SDL functions the program calls, looked up in libSDL2 when it is
// first needed: a program that plays through the sound server and sees no
// joystick never maps SDL and its many libraries at all.
struct SdlLibrary {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_WasInit) WasInit;
  decltype(&SDL_Quit) Quit;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_TLSCleanup) TLSCleanup;
  decltype(&SDL_EventState) EventState;

  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;

  decltype(&SDL_JoystickEventState) JoystickEventState;
  decltype(&SDL_JoystickUpdate) JoystickUpdate;
  decltype(&SDL_NumJoysticks) NumJoysticks;
  decltype(&SDL_JoystickGetDeviceInstanceID) JoystickGetDeviceInstanceID;
  decltype(&SDL_JoystickOpen) JoystickOpen;
  decltype(&SDL_JoystickClose) JoystickClose;
  decltype(&SDL_JoystickGetAttached) JoystickGetAttached;
  decltype(&SDL_JoystickInstanceID) JoystickInstanceID;
  decltype(&SDL_JoystickGetButton) JoystickGetButton;
};

// SDL, loaded on the first call; nullptr where libSDL2 is not installed or
// lacks a function. Once loaded it stays for the rest of the run.
const SdlLibrary* sdlLibrary();

}  // namespace tastenmeister
