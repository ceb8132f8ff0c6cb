/*
 * Turns the console's key bytes into presses, repeats and releases, keeping a half-read long code
 * between calls.
 */
#include "machine/morse_key/console_key_codes.h"

namespace tastenmeister {

void ConsoleKeyCodes::change(uint16_t code, bool down, std::vector<ConsoleKeyChange>& out) {
  // Must be read before down_ is updated, or every press would look like a repeat.
  bool repeat = down && down_.test(code);
  down_.set(code, down);
  out.push_back({code, down, repeat});
}

void ConsoleKeyCodes::feed(std::span<const uint8_t> bytes, std::vector<ConsoleKeyChange>& out) {
  for (uint8_t byte : bytes) {
    if (pending_ > 0 && (byte & 0x80) != 0) {
      // The bytes 0, 0x81, 0x80 give 1 * 128 + 0, a press of code 128.
      longCode_ = static_cast<uint16_t>((longCode_ << 7) | (byte & 0x7F));
      if (--pending_ == 0) change(longCode_, longDown_, out);
      continue;
    }
    pending_ = 0;
    if ((byte & 0x7F) == 0) {
      pending_ = 2;
      longDown_ = (byte & 0x80) == 0;
      longCode_ = 0;
    } else {
      change(byte & 0x7F, (byte & 0x80) == 0, out);
    }
  }
}

}  // namespace tastenmeister
