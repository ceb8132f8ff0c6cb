#include "machine/sound/sound_output.h"

namespace tastenmeister {

// Built without SDL: where no sound server runs there is no sound at all.
std::unique_ptr<SoundOutput> startSdlOutput(std::shared_ptr<SoundLink> link) {
  link->deviceChanged(std::nullopt);
  return std::make_unique<SoundOutput>();
}

}  // namespace tastenmeister
