// The settings reader takes any bytes: ten texts of at most 80 characters
// come out, the same whether the bytes come at once or one by one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "program/shell/settings_file_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto texts = tastenmeister::parseSettingsText(bytes);
  for (const auto& text : texts) {
    if (text.size() > 80) __builtin_trap();
  }
  tastenmeister::SettingsTextReader pieces;
  for (size_t i = 0; i < bytes.size() && pieces.feed(bytes.substr(i, 1)); ++i) {
  }
  if (pieces.lines() != texts) __builtin_trap();
  return 0;
}
