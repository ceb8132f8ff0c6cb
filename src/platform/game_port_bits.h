#pragma once

#include <cstdint>

namespace tastenmeister {

// The bits of the game port byte (port 0x201) that the Morse key uses: a bit
// reads 0 while its button is held, 1 while it is up.
constexpr uint8_t kGamePortButton1 = 0x10;
constexpr uint8_t kGamePortButton2 = 0x20;
// The byte with no button held.
constexpr uint8_t kGamePortIdle = 0xFF;

// The byte the port reads with the buttons as given.
constexpr uint8_t gamePortByte(bool button1Held, bool button2Held) {
  uint8_t port = kGamePortIdle;
  if (button1Held) port = static_cast<uint8_t>(port & ~kGamePortButton1);
  if (button2Held) port = static_cast<uint8_t>(port & ~kGamePortButton2);
  return port;
}

}  // namespace tastenmeister
