#include "machine/sdl_subsystem.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "machine/sdl_library.h"

namespace tastenmeister {

namespace {
void discardSdlLog(void*, int, SDL_LogPriority, const char*) {}

// ALSA prints its complaints (no card, unknown device) to stderr by
// default, right into the screen. SDL loads the library on its own; the
// handler set here holds for that same copy.
void discardAlsaError(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

// SDL connects to the session's D-Bus as it starts a subsystem; where no
// address is set and DISPLAY is, the D-Bus library then launches a bus
// (dbus-launch) that outlives the program. The address of the user's bus
// socket, running or not, finds the bus it would have found and launches
// none. Once, before SDL's first start.
void launchNoBus() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime != nullptr && *runtime == '/'
                           ? std::string(runtime)
                           : "/run/user/" + std::to_string(getuid());
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/bus").c_str(), 0);
}

void quietLibraries(const SdlLibrary& sdl) {
  static std::once_flag once;
  std::call_once(once, launchNoBus);
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tastenmeister");
  sdl.LogSetOutputFunction(discardSdlLog, nullptr);
  if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
      set(discardAlsaError);
    }
    // Kept loaded, so the handler stays in place for SDL's copy.
  }
}
}  // namespace

std::mutex& sdlLock() {
  static std::mutex lock;
  return lock;
}

SdlSubsystem::SdlSubsystem(uint32_t flags)
    : SdlSubsystem(flags, std::unique_lock<std::mutex>(sdlLock())) {}

SdlSubsystem::SdlSubsystem(uint32_t flags, const std::unique_lock<std::mutex>&)
    : flags_(flags), sdl_(sdlLibrary()) {
  if (sdl_ == nullptr) return;
  quietLibraries(*sdl_);
  started_ = sdl_->InitSubSystem(flags) == 0;
}

std::unique_ptr<SdlSubsystem> SdlSubsystem::startIfFree(uint32_t flags) {
  std::unique_lock<std::mutex> held(sdlLock(), std::try_to_lock);
  if (!held.owns_lock()) return nullptr;
  return std::unique_ptr<SdlSubsystem>(new SdlSubsystem(flags, held));
}

SdlSubsystem::~SdlSubsystem() {
  if (sdl_ == nullptr) return;
  std::lock_guard<std::mutex> guard(sdlLock());
  if (started_) sdl_->QuitSubSystem(flags_);
  // With the last subsystem gone, SDL frees its hints and settings too.
  if (sdl_->WasInit(SDL_INIT_EVERYTHING) == 0) sdl_->Quit();
}

}  // namespace tastenmeister
