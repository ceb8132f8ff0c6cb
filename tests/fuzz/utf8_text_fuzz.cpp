// UTF-8 text to CP437 and back: never reads past the input, never loops.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string cp437 = tastenmeister::utf8ToCp437(bytes);
  if (cp437.size() > size) __builtin_trap();
  std::string back = tastenmeister::cp437ToUtf8(cp437);
  if (tastenmeister::utf8ToCp437(back) != cp437) __builtin_trap();
  return 0;
}
