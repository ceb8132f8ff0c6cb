#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "program/sending/file_playback_reader.h"

namespace tastenmeister {

// Plays bytes from memory as the mode does, without sound or screen: after
// each played byte the next code of keys (if any is left; 0 stands for no
// key) goes to applyPlaybackKey. Returns the played bytes in order.
std::string playbackScript(std::string_view bytes, std::string_view keys = {},
                           size_t blockSize = PlaybackReader::kDefaultBlockSize);

}  // namespace tastenmeister
