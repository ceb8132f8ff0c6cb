// The console's key codes and mouse reports on any bytes, through a keymap
// with every kind of symbol: fed whole or in pieces (no read ends inside a
// mouse report, as the console writes each whole) they give the same events,
// every key code is one a DOS program knows, a Ctrl key's presses and
// releases name Left or Right Ctrl and no press follows a press of the same
// key without its release between (the console's repeat counts nothing).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "machine/morse_key/console_keyboard.h"
#include "machine/morse_key/console_keymap.h"

using tastenmeister::ConsoleKeyboard;
using tastenmeister::ConsoleKeymap;
using tastenmeister::InputEvent;

namespace {

ConsoleKeymap everyKindOfSymbol() {
  ConsoleKeymap keymap;
  for (int table : ConsoleKeymap::kTables) {
    for (int code = 0; code < ConsoleKeymap::kKeys; ++code) {
      int kind = (code + table) % 16;
      auto value = static_cast<uint16_t>((code * 7 + table) & 0xFF);
      // Kinds 0 to 14 are the kernel's, 15 stands for a Unicode character.
      uint16_t symbol = kind < 15 ? static_cast<uint16_t>(kind << 8 | value)
                                  : static_cast<uint16_t>((0x100 + code * 13) ^ 0xF000);
      keymap.set(table, code, symbol);
    }
  }
  for (int code : {29, 97}) keymap.set(0, code, 0x0702);
  keymap.set(0, 42, 0x0700);
  keymap.set(0, 56, 0x0703);
  keymap.set(0, 100, 0x0701);
  keymap.set(0, 58, 0x0207);
  return keymap;
}

const ConsoleKeymap kKeymap = everyKindOfSymbol();

struct Result {
  std::vector<InputEvent> events;
  std::vector<int> switches;
};

Result feedInPieces(std::span<const uint8_t> bytes, size_t piece) {
  ConsoleKeyboard keyboard(kKeymap);
  Result result;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = std::min(at + piece, bytes.size());
    // The console writes a mouse report whole: no read ends inside one.
    for (size_t k = at; k < end; ++k) {
      if (bytes.size() - k >= 3 && bytes[k] == 0x1B && bytes[k + 1] == '[' && bytes[k + 2] == 'M') {
        end = std::max(end, std::min(k + 6, bytes.size()));
      }
    }
    std::optional<int> console = keyboard.feed(bytes.subspan(at, end - at), result.events);
    if (console) result.switches.push_back(*console);
    at = end;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + data[0] % 7;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  Result whole = feedInPieces(bytes, bytes.size() + 1);
  Result pieces = feedInPieces(bytes, piece);
  // A piece that ends a read asks for at most one switch; the last one asked for is the same.
  if (pieces.events != whole.events) __builtin_trap();
  if (!whole.switches.empty() &&
      (pieces.switches.empty() || pieces.switches.back() != whole.switches.back())) {
    __builtin_trap();
  }
  bool down[2] = {false, false};
  for (const InputEvent& event : whole.events) {
    switch (event.kind) {
      case InputEvent::Kind::kKey:
        if (event.code == 0) __builtin_trap();
        break;
      case InputEvent::Kind::kExtendedKey:
      case InputEvent::Kind::kMousePress:
      case InputEvent::Kind::kMouseRelease:
        break;
      case InputEvent::Kind::kConsoleKeyPress:
      case InputEvent::Kind::kConsoleKeyRelease: {
        if (event.code > 1) __builtin_trap();
        bool press = event.kind == InputEvent::Kind::kConsoleKeyPress;
        if (press && down[event.code]) __builtin_trap();
        down[event.code] = press;
        break;
      }
      default:
        __builtin_trap();
    }
  }
  for (int console : whole.switches) {
    if (console < 1 || console > 256) __builtin_trap();
  }
  return 0;
}
