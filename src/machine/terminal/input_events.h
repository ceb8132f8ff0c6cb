#pragma once

// What the user did at the terminal, and the rules every terminal key decoder
// shares, so that a key means the same whichever form the terminal sent it in:
// the events for key codes and the key code of a typed character. A key
// pressed with Alt gives no event: the DOS program knows no such key code.

#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace tastenmeister {

// One thing the user did at the terminal, as the program sees it.
struct InputEvent {
  enum class Kind : uint8_t {
    kKey,            // code is a DOS key code (1-255)
    kExtendedKey,    // the DOS key codes 0 and then code (the scan code)
    kMousePress,     // code is the button: 0 left, 1 middle, 2 right
    kMouseRelease,   // code is the button, or kAllButtons when the terminal did not name it
    kCtrlPress,      // code 0: Left Ctrl went down, 1: Right Ctrl (kitty keyboard protocol)
    kCtrlRelease,    // code 0: Left Ctrl went up, 1: Right Ctrl
    kKeyboardFlags,  // the terminal answered the kitty keyboard protocol's query; code: its flags
    kPasteStart,     // the terminal starts to deliver pasted text (bracketed paste); code 0
    kPastedKey,      // code is the DOS key code of one pasted character, as typing it would give
    // code 0: Left Ctrl went down on the Linux console's own keyboard, 1: Right Ctrl
    kConsoleKeyPress,
    // code 0: Left Ctrl went up there, 1: Right Ctrl
    kConsoleKeyRelease,
  };
  static constexpr uint8_t kAllButtons = 255;

  Kind kind;
  uint8_t code;
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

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

}  // namespace tastenmeister
