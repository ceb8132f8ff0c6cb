#include "machine/terminal/kitty_keys.h"

#include "machine/terminal/input_events.h"
#include "platform/key_codes.h"

namespace tastenmeister {

namespace {

constexpr uint32_t kLargestCodePoint = 0x10FFFF;

// Key numbers of the protocol's functional keys (Unicode's private use area).
constexpr uint32_t kLeftCtrl = 57442;
constexpr uint32_t kRightCtrl = 57448;
constexpr uint32_t kKeypad0 = 57399;
constexpr uint32_t kKeypadBegin = 57427;
constexpr uint32_t kPrivateUseFirst = 57344;
constexpr uint32_t kPrivateUseLast = 63743;

// Bits of the modifiers field, once 1 is taken off it.
constexpr uint32_t kShift = 1, kAlt = 2, kCtrl = 4, kCapsLock = 64;

// The keypad's keys, which the protocol tells from the main keys.
std::optional<InputEvent> keypadKey(uint32_t key) {
  static constexpr char kCharacters[] = "0123456789./*-+\r=,";
  static constexpr uint8_t kScans[] = {scan::kLeft,   scan::kRight,    scan::kUp,   scan::kDown,
                                       scan::kPageUp, scan::kPageDown, scan::kHome, scan::kEnd,
                                       scan::kInsert, scan::kDelete};
  if (key < kKeypad0 || key >= kKeypadBegin) return std::nullopt;
  uint32_t index = key - kKeypad0;
  if (index < sizeof kCharacters - 1) return keyEvent(static_cast<uint8_t>(kCharacters[index]));
  return extendedKeyEvent(kScans[index - (sizeof kCharacters - 1)]);
}

// What Ctrl makes of an ASCII key, as terminals have long sent it: 0 for
// nothing, or the key itself when Ctrl leaves it alone.
uint8_t withCtrl(uint32_t key) {
  if (key >= 'a' && key <= 'z') return static_cast<uint8_t>(key - 'a' + 1);
  if (key >= '@' && key <= '_') return static_cast<uint8_t>(key - '@');
  switch (key) {
    case ' ':
    case '2':
      return 0;
    case '3':
      return key::kEsc;
    case '4':
    case '5':
    case '6':
    case '7':
      return static_cast<uint8_t>(key - '4' + 28);
    case '/':
      return 31;
    case '~':
      return 30;
    case '8':
    case '?':
      return key::kBackspace;
    default:
      return static_cast<uint8_t>(key);
  }
}

}  // namespace

std::optional<CsiFields> csiFields(std::string_view parameters) {
  CsiFields fields;
  if (parameters.empty()) return fields;
  fields.emplace_back(1, 0);
  for (char ch : parameters) {
    if (ch == ';') {
      fields.emplace_back(1, 0);
    } else if (ch == ':') {
      fields.back().push_back(0);
    } else if (ch >= '0' && ch <= '9') {
      uint32_t& value = fields.back().back();
      value = value * 10 + static_cast<uint32_t>(ch - '0');
      if (value > kLargestCodePoint) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return fields;
}

std::optional<KeyAction> keyAction(const CsiFields& fields) {
  if (fields.size() < 2 || fields[1].size() < 2) return KeyAction::kPress;
  if (fields[1].size() > 2) return std::nullopt;
  switch (fields[1][1]) {
    case 0:
    case 1:
      return KeyAction::kPress;
    case 2:
      return KeyAction::kRepeat;
    case 3:
      return KeyAction::kRelease;
    default:
      return std::nullopt;
  }
}

void decodeKittyKey(const CsiFields& fields, std::vector<InputEvent>& out) {
  if (fields.empty() || fields.size() > 3 || fields[0].size() > 3) return;
  auto action = keyAction(fields);
  if (!action) return;
  const uint32_t key = fields[0][0];
  const uint32_t shifted = fields[0].size() > 1 ? fields[0][1] : 0;
  const uint32_t modifiers = fields.size() > 1 && fields[1][0] > 0 ? fields[1][0] - 1 : 0;

  if (key == kLeftCtrl || key == kRightCtrl) {
    // A repeat of a held Ctrl is no new press.
    uint8_t side = key == kLeftCtrl ? 0 : 1;
    if (*action == KeyAction::kPress) out.push_back({InputEvent::Kind::kCtrlPress, side});
    if (*action == KeyAction::kRelease) out.push_back({InputEvent::Kind::kCtrlRelease, side});
    return;
  }
  if (*action == KeyAction::kRelease) return;
  if ((modifiers & kAlt) != 0) return;

  switch (key) {
    case key::kEsc:
    case key::kEnter:
      out.push_back(keyEvent(static_cast<uint8_t>(key)));
      return;
    case key::kTab:
      out.push_back((modifiers & kShift) != 0 ? extendedKeyEvent(scan::kShiftTab)
                                              : keyEvent(key::kTab));
      return;
    case 0x7F:
    case key::kBackspace:
      out.push_back(keyEvent(key::kBackspace));
      return;
    default:
      break;
  }
  if ((modifiers & kCtrl) != 0 && key < 0x80) {
    if (uint8_t code = withCtrl(key); code != 0) out.push_back(keyEvent(code));
    return;
  }
  if (fields.size() > 2 && fields[2][0] != 0) {
    // The text the key typed, as the terminal would have sent it.
    for (uint32_t codePoint : fields[2]) {
      if (auto code = characterKeyCode(codePoint)) out.push_back(keyEvent(*code));
    }
    return;
  }
  if (auto event = keypadKey(key)) {
    out.push_back(*event);
    return;
  }
  // Modifier keys, locks, media keys and F13 on type nothing.
  if (key >= kPrivateUseFirst && key <= kPrivateUseLast) return;

  // No text reported: the key (unshifted by the protocol's rule) and Shift.
  uint32_t typed = key;
  bool upper = ((modifiers & kShift) != 0) != ((modifiers & kCapsLock) != 0);
  if ((modifiers & kShift) != 0 && shifted != 0) {
    typed = shifted;
  } else if (upper && typed >= 'a' && typed <= 'z') {
    typed = typed - 'a' + 'A';
  }
  if (auto code = characterKeyCode(typed)) out.push_back(keyEvent(*code));
}

}  // namespace tastenmeister
