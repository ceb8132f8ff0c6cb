// The playback reader over any file contents, with any keys pressed while it
// plays and any block size: CP437 and UTF-8 files alike end, and never read
// outside the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/playback_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t blockSize = 1 + data[0] % 64;
  size_t keyCount = data[1] % 32;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string_view keys = rest.substr(0, keyCount);
  std::string_view bytes = rest.substr(keys.size());
  tastenmeister::playbackScript(bytes, keys, blockSize);
  return 0;
}
