#include "machine/morse_key/console_keymap.h"

#include <linux/kd.h>
#include <linux/keyboard.h>
#include <sys/ioctl.h>

#include "platform/key_codes.h"

namespace tastenmeister {

namespace {

// The kinds of symbol the kernel knows, KT_LATIN to KT_BRL.
constexpr int kSymbolTypes = KT_BRL + 1;

int type(uint16_t symbol) {
  return symbol >> 8;
}
int value(uint16_t symbol) {
  return symbol & 0xFF;
}

// A character the keymap gives: control characters as the terminal's decoder reads them.
std::optional<InputEvent> characterKey(char32_t character) {
  if (character == 0x7F || character == 0x08) return keyEvent(key::kBackspace);
  if (character > 0 && character < 0x20) return keyEvent(static_cast<uint8_t>(character));
  if (auto code = characterKeyCode(character)) return keyEvent(*code);
  return std::nullopt;
}

// Latin-1 letters in the other case: a-z and the accented ones but the division sign.
char32_t otherCase(char32_t letter) {
  bool lower = (letter >= 'a' && letter <= 'z') || (letter >= 0xE0 && letter <= 0xFE);
  bool upper = (letter >= 'A' && letter <= 'Z') || (letter >= 0xC0 && letter <= 0xDE);
  if (letter == 0xF7 || letter == 0xD7) return letter;
  if (lower) return letter - 0x20;
  if (upper) return letter + 0x20;
  return letter;
}

std::optional<InputEvent> functionKey(int function) {
  // F1 to F10, then F11 and F12, and the editing keys above the arrows.
  if (function >= 0 && function <= 9) {
    return extendedKeyEvent(static_cast<uint8_t>(scan::kF1 + function));
  }
  switch (function) {
    case 10:
      return extendedKeyEvent(scan::kF11);
    case 11:
      return extendedKeyEvent(scan::kF12);
    case KVAL(K_FIND):
      return extendedKeyEvent(scan::kHome);
    case KVAL(K_INSERT):
      return extendedKeyEvent(scan::kInsert);
    case KVAL(K_REMOVE):
      return extendedKeyEvent(scan::kDelete);
    case KVAL(K_SELECT):
      return extendedKeyEvent(scan::kEnd);
    case KVAL(K_PGUP):
      return extendedKeyEvent(scan::kPageUp);
    case KVAL(K_PGDN):
      return extendedKeyEvent(scan::kPageDown);
    default:
      return std::nullopt;
  }
}

// The keypad as with Num Lock on: its digits and signs.
std::optional<InputEvent> keypadKey(int pad) {
  static constexpr char kPad[] = "0123456789+-*/\r,.";
  if (pad >= 0 && pad < static_cast<int>(sizeof kPad) - 1) {
    return keyEvent(static_cast<uint8_t>(kPad[pad]));
  }
  return std::nullopt;
}

// A dead key types its accent alone, as it does followed by a space.
std::optional<InputEvent> deadKey(int accent) {
  static constexpr char32_t kAccents[] = {U'`', U'\u00B4', U'^', U'~', U'\u00A8', U'\u00B8'};
  if (accent >= 0 && accent < static_cast<int>(std::size(kAccents))) {
    return characterKey(kAccents[accent]);
  }
  return std::nullopt;
}

}  // namespace

ConsoleKeymap::ConsoleKeymap() {
  for (auto& table : symbols_) table.fill(kHole);
}

uint16_t ConsoleKeymap::at(int table, int code) const {
  if (table < 0 || table >= static_cast<int>(symbols_.size()) || code < 0 || code >= kKeys) {
    return kHole;
  }
  return symbols_[static_cast<size_t>(table)][static_cast<size_t>(code)];
}

void ConsoleKeymap::set(int table, int code, uint16_t symbol) {
  if (table < 0 || table >= static_cast<int>(symbols_.size()) || code < 0 || code >= kKeys) {
    return;
  }
  symbols_[static_cast<size_t>(table)][static_cast<size_t>(code)] = symbol;
}

std::optional<ConsoleKeymap> readConsoleKeymap(int fd) {
  int mode = 0;
  if (::ioctl(fd, KDGKBMODE, &mode) != 0) return std::nullopt;
  ConsoleKeymap keymap;
  for (int table : ConsoleKeymap::kTables) {
    for (int code = 0; code < ConsoleKeymap::kKeys; ++code) {
      kbentry entry{static_cast<unsigned char>(table), static_cast<unsigned char>(code), 0};
      if (::ioctl(fd, KDGKBENT, &entry) != 0) return std::nullopt;
      // A table the keymap does not have answers so at its first key.
      if (entry.kb_value == K_NOSUCHMAP) break;
      keymap.set(table, code, entry.kb_value);
    }
  }
  return keymap;
}

std::optional<InputEvent> consoleSymbolKey(uint16_t symbol, bool capsLock) {
  // Symbols of no type the kernel knows are Unicode characters, flipped as KDGKBENT gives them.
  if (type(symbol) >= kSymbolTypes) return characterKey(static_cast<char32_t>(symbol ^ 0xF000));
  switch (type(symbol)) {
    case KT_LATIN:
    case KT_DEAD2:
      return characterKey(static_cast<char32_t>(value(symbol)));
    case KT_LETTER: {
      auto letter = static_cast<char32_t>(value(symbol));
      return characterKey(capsLock ? otherCase(letter) : letter);
    }
    case KT_FN:
      return functionKey(value(symbol));
    case KT_SPEC:
      if (symbol == K_ENTER) return keyEvent(key::kEnter);
      return std::nullopt;
    case KT_PAD:
      return keypadKey(value(symbol));
    case KT_DEAD:
      return deadKey(value(symbol));
    case KT_CUR: {
      static constexpr uint8_t kArrows[] = {scan::kDown, scan::kLeft, scan::kRight, scan::kUp};
      if (value(symbol) < 4) return extendedKeyEvent(kArrows[value(symbol)]);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<int> consoleSymbolSwitch(uint16_t symbol) {
  if (type(symbol) == KT_CONS) return value(symbol) + 1;
  return std::nullopt;
}

std::optional<int> consoleSymbolModifier(uint16_t symbol) {
  if (type(symbol) != KT_SHIFT) return std::nullopt;
  switch (value(symbol)) {
    case KG_SHIFT:
    case KG_SHIFTL:
    case KG_SHIFTR:
      return KG_SHIFT;
    case KG_ALTGR:
      return KG_ALTGR;
    case KG_CTRL:
    case KG_CTRLL:
    case KG_CTRLR:
      return KG_CTRL;
    case KG_ALT:
      return KG_ALT;
    default:
      return std::nullopt;
  }
}

bool consoleSymbolCapsLock(uint16_t symbol) {
  return symbol == K_CAPS;
}

}  // namespace tastenmeister
