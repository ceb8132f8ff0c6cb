#pragma once

// The rules every terminal key decoder shares, so that a key means the same
// whichever form the terminal sent it in: the events for key codes, the key
// code of a typed character, and what Alt with a key gives.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "machine/terminal/input_decoder.h"

namespace tastenmeister {

inline InputEvent keyEvent(uint8_t code) {
  return {InputEvent::Kind::kKey, code};
}
inline InputEvent extendedKeyEvent(uint8_t scanCode) {
  return {InputEvent::Kind::kExtendedKey, scanCode};
}
inline InputEvent pasteStartEvent() {
  return {InputEvent::Kind::kPasteStart, 0};
}
inline InputEvent pastedKeyEvent(uint8_t code) {
  return {InputEvent::Kind::kPastedKey, code};
}

// The key code of a character typed: printable ASCII as it is, others by their
// CP437 byte. The pictures of the control bytes must not type Enter or Ctrl+letters.
inline std::optional<uint8_t> characterKeyCode(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<uint8_t>(codePoint);
  if (codePoint < 0x80) return std::nullopt;
  auto byte = unicodeToCp437(codePoint);
  if (byte && *byte >= 0x80) return byte;
  return std::nullopt;
}

// A key pressed with Alt (character is what it would type without Alt) gives
// nothing: the DOS program knows no such key code.
inline void keyWithAlt(char32_t /*character*/, std::vector<InputEvent>& /*out*/) {}

}  // namespace tastenmeister
