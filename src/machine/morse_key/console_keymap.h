#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/terminal/input_events.h"

namespace tastenmeister {

// The part of the Linux console's keymap that the Morse key's mode needs: for
// each key code the symbol (the kernel's keysym, as KDGKBENT gives it) in the
// tables of the modifiers the mode tells apart. The table's number is the
// kernel's: the sum of the modifiers held (Shift 1, AltGr 2, Ctrl 4, Alt 8).
class ConsoleKeymap {
 public:
  static constexpr int kShift = 1;
  static constexpr int kAltGr = 2;
  static constexpr int kCtrl = 4;
  static constexpr int kAlt = 8;
  // Plain, Shift, AltGr, Shift+AltGr for typing; Alt and Ctrl+Alt for switching consoles.
  static constexpr std::array<int, 6> kTables = {0,    kShift,      kAltGr, kShift | kAltGr,
                                                 kAlt, kCtrl | kAlt};
  static constexpr int kKeys = 256;
  static constexpr uint16_t kHole = 0x0200;  // a key that does nothing

  // Every key a hole.
  ConsoleKeymap();
  // The symbol of a key code in a table; a hole beyond the keymap.
  uint16_t at(int table, int code) const;
  void set(int table, int code, uint16_t symbol);

 private:
  std::array<std::array<uint16_t, kKeys>, (kCtrl | kAlt) + 1> symbols_{};
};

// The keymap of the console on fd; nothing where fd is no virtual console.
// Read before the keyboard goes to medium-raw: the kernel shows Unicode
// symbols to a keyboard in Unicode mode only.
std::optional<ConsoleKeymap> readConsoleKeymap(int fd);

// The key a symbol types, as the terminal's decoder gives the same key: a
// character (a letter in its other case with capsLock), Enter, Backspace,
// an arrow, a function key. Nothing for a symbol that types nothing here
// (a modifier, a hole, a console switch).
std::optional<InputEvent> consoleSymbolKey(uint16_t symbol, bool capsLock);

// The console a symbol switches to (1 for the first), if it is a console switch.
std::optional<int> consoleSymbolSwitch(uint16_t symbol);

// The modifier a symbol is (0 Shift, 1 AltGr, 2 Ctrl, 3 Alt, as the kernel
// counts them), if it is one.
std::optional<int> consoleSymbolModifier(uint16_t symbol);

// Whether a symbol is Caps Lock.
bool consoleSymbolCapsLock(uint16_t symbol);

}  // namespace tastenmeister
