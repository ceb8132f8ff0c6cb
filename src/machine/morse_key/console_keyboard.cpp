/*
 * Turns the console's raw bytes into input events. feed cuts out the mouse reports and sends the
 * bytes between them through codes_, whose key changes go one by one to change. There the keymap
 * decides whether a key is a modifier, Caps Lock, a console switch or a typed key. The modifier
 * counts and Caps Lock last from one call to the next.
 */
#include "machine/morse_key/console_keyboard.h"

#include <algorithm>

#include "machine/terminal/input_decoder.h"

namespace tastenmeister {

namespace {
constexpr int kShiftBit = 0;
constexpr int kAltGrBit = 1;
constexpr int kCtrlBit = 2;
constexpr int kAltBit = 3;
}  // namespace

ConsoleKeyboard::ConsoleKeyboard(const ConsoleKeymap& keymap, bool capsLock)
    : keymap_(keymap), capsLock_(capsLock) {}

int ConsoleKeyboard::table() const {
  int table = 0;
  if (modifiers_[kShiftBit] > 0) table |= ConsoleKeymap::kShift;
  if (modifiers_[kAltGrBit] > 0) table |= ConsoleKeymap::kAltGr;
  if (modifiers_[kCtrlBit] > 0) table |= ConsoleKeymap::kCtrl;
  if (modifiers_[kAltBit] > 0) table |= ConsoleKeymap::kAlt;
  return table;
}

bool ConsoleKeyboard::mouseReportAt(std::span<const uint8_t> bytes) {
  return bytes.size() >= kMouseReport && bytes[0] == 0x1B && bytes[1] == '[' && bytes[2] == 'M';
}

std::optional<int> ConsoleKeyboard::feed(std::span<const uint8_t> bytes,
                                         std::vector<InputEvent>& out) {
  std::optional<int> console;
  auto keyCodes = [&](std::span<const uint8_t> codes) {
    changes_.clear();
    codes_.feed(codes, changes_);
    for (const ConsoleKeyChange& each : changes_) {
      // If the bytes ask for several consoles, the last one wins.
      if (auto to = change(each, out)) console = to;
    }
  };
  size_t from = 0;
  for (size_t at = 0; at < bytes.size();) {
    if (!mouseReportAt(bytes.subspan(at))) {
      ++at;
      continue;
    }
    // The keys before a report are handled first, so events come out in the order of the input.
    keyCodes(bytes.subspan(from, at - from));
    std::vector<InputEvent> mouse = decodeInput(bytes.subspan(at, kMouseReport));
    out.insert(out.end(), mouse.begin(), mouse.end());
    at += kMouseReport;
    from = at;
  }
  keyCodes(bytes.subspan(from));
  return console;
}

std::optional<int> ConsoleKeyboard::change(const ConsoleKeyChange& key,
                                           std::vector<InputEvent>& out) {
  // There is no return here: the key goes on to the keymap, where it may also count as a modifier.
  if ((key.code == kLeftCtrl || key.code == kRightCtrl) && !key.repeat) {
    uint8_t button = key.code == kLeftCtrl ? 0 : 1;
    out.push_back(
        {key.down ? InputEvent::Kind::kConsoleKeyPress : InputEvent::Kind::kConsoleKeyRelease,
         button});
  }
  // Modifiers are looked up in the plain table, so a release finds the same symbol as its press
  // whatever else is held.
  const uint16_t plain = keymap_.at(0, key.code);
  if (auto modifier = consoleSymbolModifier(plain)) {
    if (!key.repeat) {
      int& held = modifiers_[static_cast<size_t>(*modifier)];
      // With both Shift keys down the count is 2, and releasing one leaves Shift on. The floor of
      // 0 covers a release whose press forgetHeld has dropped.
      held = key.down ? held + 1 : std::max(0, held - 1);
    }
    return std::nullopt;
  }
  if (!key.down) return std::nullopt;
  if (consoleSymbolCapsLock(plain)) {
    if (!key.repeat) capsLock_ = !capsLock_;
    return std::nullopt;
  }
  // With Alt a key types nothing, as in the terminal; the keymap's console switches still work.
  const int held = table();
  if ((held & ConsoleKeymap::kAlt) != 0) {
    if (key.repeat) return std::nullopt;
    // Shift and AltGr are masked out, as the keymap holds no tables for them together with Alt:
    // Shift+Alt, 9, looks in table 8.
    return consoleSymbolSwitch(
        keymap_.at(held & (ConsoleKeymap::kAlt | ConsoleKeymap::kCtrl), key.code));
  }
  // Ctrl is the Morse key: a key typed meanwhile types as without it.
  const int typing = held & (ConsoleKeymap::kShift | ConsoleKeymap::kAltGr);
  if (auto event = consoleSymbolKey(keymap_.at(typing, key.code), capsLock_)) {
    out.push_back(*event);
  }
  return std::nullopt;
}

// Caps Lock is kept, since it is a toggle and not a held key.
void ConsoleKeyboard::forgetHeld() {
  codes_.forgetHeld();
  modifiers_.fill(0);
}

}  // namespace tastenmeister
