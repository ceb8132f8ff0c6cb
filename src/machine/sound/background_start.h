#pragma once

#include <functional>
#include <memory>

#include "machine/sound/sound_output.h"

namespace tastenmeister {

// A sound output made on a thread of its own, so that loading what it needs
// holds up neither the program's start nor its first screen. News given
// before it exists is handed on once it does.
std::unique_ptr<SoundOutput> startInBackground(std::function<std::unique_ptr<SoundOutput>()> start);

}  // namespace tastenmeister
