/*
 * Feeds bytes from memory through a PlaybackReader and hands it one scripted key after each byte,
 * until the bytes run out or a key ends the playback.
 */
#include "sim/playback_script.h"

#include "sim/memory_bytes.h"

namespace tastenmeister {

std::string playbackScript(std::string_view bytes, std::string_view keys, size_t blockSize) {
  MemoryBytes source(bytes);
  PlaybackReader reader(source, blockSize);
  std::string played;
  while (auto byte = reader.next()) {
    played.push_back(static_cast<char>(*byte));
    if (keys.empty()) continue;
    auto code = static_cast<uint8_t>(keys.front());
    keys.remove_prefix(1);
    if (code != 0 && !applyPlaybackKey(reader, code)) break;
  }
  return played;
}

}  // namespace tastenmeister
