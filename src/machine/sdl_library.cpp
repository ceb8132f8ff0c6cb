/*
 * Loads SDL at run time and fills one process-wide table of function pointers from it. The first
 * request does the work and its outcome, failure included, holds for the rest of the run.
 */
#include "machine/sdl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace tastenmeister {

namespace {

// The runtime package's library name: no development files needed to run.
constexpr const char* kSdlName = "libSDL2-2.0.so.0";

template <typename Function>
bool resolve(void* library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(dlsym(library, name));
  return into != nullptr;
}

bool load(SdlLibrary& sdl) {
  // RTLD_NOW makes unresolved symbols fail here, not at a later call. The handle is not closed, as
  // the table's pointers lead into the library.
  void* library = dlopen(kSdlName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  bool all = true;
// SetHint, say, looks up "SDL_SetHint" and fills sdl.SetHint. With resolve() left of &&, one miss
// does not skip the later lookups.
#define TASTEN_SDL_RESOLVE(name) all = resolve(library, "SDL_" #name, sdl.name) && all
  TASTEN_SDL_RESOLVE(SetHint);
  TASTEN_SDL_RESOLVE(LogSetOutputFunction);
  TASTEN_SDL_RESOLVE(InitSubSystem);
  TASTEN_SDL_RESOLVE(QuitSubSystem);
  TASTEN_SDL_RESOLVE(WasInit);
  TASTEN_SDL_RESOLVE(Quit);
  TASTEN_SDL_RESOLVE(GetError);
  TASTEN_SDL_RESOLVE(TLSCleanup);
  TASTEN_SDL_RESOLVE(EventState);
  TASTEN_SDL_RESOLVE(OpenAudioDevice);
  TASTEN_SDL_RESOLVE(PauseAudioDevice);
  TASTEN_SDL_RESOLVE(CloseAudioDevice);
  TASTEN_SDL_RESOLVE(GetCurrentAudioDriver);
  TASTEN_SDL_RESOLVE(JoystickEventState);
  TASTEN_SDL_RESOLVE(JoystickUpdate);
  TASTEN_SDL_RESOLVE(NumJoysticks);
  TASTEN_SDL_RESOLVE(JoystickGetDeviceInstanceID);
  TASTEN_SDL_RESOLVE(JoystickOpen);
  TASTEN_SDL_RESOLVE(JoystickClose);
  TASTEN_SDL_RESOLVE(JoystickGetAttached);
  TASTEN_SDL_RESOLVE(JoystickInstanceID);
  TASTEN_SDL_RESOLVE(JoystickGetButton);
#undef TASTEN_SDL_RESOLVE
  // A library too old for one of them is not used at all.
  return all;
}

}  // namespace

const SdlLibrary* sdlLibrary() {
  static SdlLibrary sdl{};
  static bool loaded = false;
  static std::once_flag once;
  // Threads arriving together wait here until the table is filled. After a failed load it may be
  // partly filled, so loaded decides whether it is handed out.
  std::call_once(once, [] { loaded = load(sdl); });
  return loaded ? &sdl : nullptr;
}

}  // namespace tastenmeister
