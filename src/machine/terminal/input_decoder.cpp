#include "machine/terminal/input_decoder.h"

#include <algorithm>
#include <optional>

#include "machine/terminal/input_events.h"
#include "machine/terminal/kitty_keys.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace tastenmeister {

namespace {

// The terminal's escape byte, which starts a sequence or stands alone for Esc.
constexpr uint8_t kEscByte = 0x1B;
// Longer parameter strings belong to no key or mouse report.
constexpr size_t kMaxSequence = 64;
// The bell, which ends a terminal's string as ST does.
constexpr uint8_t kBelByte = 0x07;
// The parameters of "CSI 200 ~" and "CSI 201 ~", around pasted text.
constexpr int kPasteStartMarker = 200;
constexpr int kPasteEndMarker = 201;

// What only typing gives, never pasted text.
bool isTypedKey(const InputEvent& event) {
  return event.kind == InputEvent::Kind::kKey || event.kind == InputEvent::Kind::kExtendedKey;
}

// Esc and the byte after it that start a terminal's string: OSC, DCS, APC, PM, SOS.
bool startsString(uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// The C1 controls (CSI, OSC, ST ...), each of them one byte for Esc and the
// byte 0x40 below it.
bool isC1Control(char32_t c) {
  return c >= 0x80 && c <= 0x9F;
}

// How many bytes a UTF-8 character with this lead byte (0xC2 to 0xF4) has.
size_t utf8LengthOf(uint8_t lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

// The numbers of "0;10;5" (empty gives none); nothing when a field has
// sub-fields or other bytes are in it.
std::optional<std::vector<int>> singleNumbers(std::string_view parameters) {
  auto fields = csiFields(parameters);
  if (!fields) return std::nullopt;
  std::vector<int> values;
  for (const auto& field : *fields) {
    if (field.size() != 1) return std::nullopt;
    values.push_back(static_cast<int>(field[0]));
  }
  return values;
}

// Scan code of the letter that ends "ESC [ A" or "ESC O A" and their forms
// with modifiers, or 0.
uint8_t letterKey(uint8_t final) {
  switch (final) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return scan::kF1 + 1;
    case 'R':
      return scan::kF1 + 2;
    case 'S':
      return scan::kF1 + 3;
    default:
      return 0;
  }
}

// Scan code of "ESC [ n ~", or 0.
uint8_t tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kInsert;
    case 3:
      return scan::kDelete;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPageUp;
    case 6:
      return scan::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<uint8_t>(scan::kF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<uint8_t>(scan::kF6 + n - 17);
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      return 0;
  }
}

// Mouse report button byte (without the offset of 32 in the X10 form):
// wheel turns and moves are no button changes.
bool isButtonChange(int button) {
  return (button & (32 | 64 | 128)) == 0;
}

}  // namespace

void InputDecoder::feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out) {
  for (uint8_t byte : bytes) {
    size_t before = out.size();
    feedByte(byte, out);
    // A typed key ends a paste whose end marker never came.
    if (inPaste_ && std::any_of(out.begin() + static_cast<long>(before), out.end(), isTypedKey)) {
      endPaste();
    }
  }
}

void InputDecoder::endPaste() {
  inPaste_ = false;
  afterCr_ = false;
}

void InputDecoder::reset() {
  state_ = State::kGround;
  sequence_.clear();
  overlong_ = false;
  dropCharacter_ = false;
  utf8Length_ = 0;
}

void InputDecoder::finish(std::vector<InputEvent>& out) {
  if (state_ == State::kEscape) {
    out.push_back(keyEvent(key::kEsc));
    endPaste();
  }
  // An Esc at the end of a string is the start of its ST far likelier than a key.
  reset();
}

void InputDecoder::ground(uint8_t byte, std::vector<InputEvent>& out) {
  if (isC1Control(byte)) {
    // No UTF-8 character starts with it, and a single-byte set hands over only its controls raw.
    c1Control(byte, out);
  } else if (inPaste_) {
    pastedByte(byte, out);
  } else if (byte == kEscByte) {
    state_ = State::kEscape;
  } else if (byte == 0x7F) {
    out.push_back(keyEvent(key::kBackspace));
  } else if (byte == 0) {
    // Ctrl+Space: a lone 0 would read as the start of an extended key.
  } else if (byte < 0x80) {
    out.push_back(keyEvent(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    startUtf8(byte, false);
  }
  // Any other byte cannot start a UTF-8 character and is dropped.
}

void InputDecoder::pastedByte(uint8_t byte, std::vector<InputEvent>& out) {
  bool afterCr = afterCr_;
  afterCr_ = byte == '\r';
  if (byte == kEscByte) {
    state_ = State::kEscape;
  } else if (byte == '\r' || (byte == '\n' && !afterCr)) {
    character(key::kEnter, out);
  } else if (byte == '\t') {
    character(key::kTab, out);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    startUtf8(byte, false);
  } else if (auto code = characterKeyCode(byte); code && byte < 0x80) {
    character(*code, out);
  }
  // Other control bytes, bytes that start no UTF-8 character and the LF of
  // CR LF type nothing.
}

void InputDecoder::character(uint8_t code, std::vector<InputEvent>& out) {
  out.push_back(inPaste_ ? pastedKeyEvent(code) : keyEvent(code));
}

void InputDecoder::startUtf8(uint8_t lead, bool drop) {
  state_ = State::kUtf8;
  sequence_.assign(1, static_cast<char>(lead));
  utf8Length_ = utf8LengthOf(lead);
  dropCharacter_ = drop;
}

void InputDecoder::c1Control(uint8_t code, std::vector<InputEvent>& out) {
  feedByte(kEscByte, out);
  feedByte(static_cast<uint8_t>(code - 0x40), out);
}

void InputDecoder::feedByte(uint8_t byte, std::vector<InputEvent>& out) {
  switch (state_) {
    case State::kGround:
      ground(byte, out);
      return;

    case State::kEscape:
      if (byte == '[') {
        reset();
        state_ = State::kCsi;
      } else if (byte == 'O') {
        reset();
        state_ = State::kSs3;
      } else if (byte == kEscByte) {
        // Esc pressed twice: the first one stands alone.
        out.push_back(keyEvent(key::kEsc));
      } else if (isC1Control(byte)) {
        // As Esc before an Esc sequence: the first one stands alone.
        c1Control(byte, out);
      } else if (startsString(byte)) {
        reset();
        state_ = State::kString;
      } else if (byte >= 0xC2 && byte <= 0xF4) {
        startUtf8(byte, true);
      } else {
        // Alt with a key: no key code of ours.
        reset();
      }
      return;

    case State::kString:
      if (byte == kBelByte) {
        reset();
      } else if (byte == kEscByte) {
        state_ = State::kStringEscape;
      } else if (isC1Control(byte)) {
        // ST (0x9C) ends the string; other C1 controls count as their Esc forms do.
        c1Control(byte, out);
      } else if (byte >= 0xC2 && byte <= 0xF4) {
        // Its later bytes are no C1 controls: the quote mark “ is E2 80 9C.
        state_ = State::kStringUtf8;
        sequence_.assign(1, static_cast<char>(byte));
        utf8Length_ = utf8LengthOf(byte);
      }
      return;

    case State::kStringUtf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::kString;
        sequence_.clear();
        feedByte(byte, out);
        return;
      }
      sequence_.push_back(static_cast<char>(byte));
      if (sequence_.size() == utf8Length_) {
        auto decoded = decodeUtf8(sequence_);
        state_ = State::kString;
        sequence_.clear();
        // U+009C is ST, as the byte 0x9C is.
        if (decoded && isC1Control(decoded->codePoint)) {
          c1Control(static_cast<uint8_t>(decoded->codePoint), out);
        }
      }
      return;

    case State::kStringEscape:
      // ST ends the string; any other Esc sequence cuts it off and counts on its own.
      state_ = State::kEscape;
      if (byte == '\\') {
        reset();
      } else {
        feedByte(byte, out);
      }
      return;

    case State::kCsi:
      if (sequence_.empty() && !overlong_ && byte == 'M') {
        state_ = State::kX10Mouse;
      } else if (sequence_.empty() && !overlong_ && byte == '[') {
        state_ = State::kCsiBracket;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (sequence_.size() < kMaxSequence) {
          sequence_.push_back(static_cast<char>(byte));
        } else {
          overlong_ = true;
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        endCsi(byte, out);
      } else {
        // Cut off: what came so far is dropped and the byte starts afresh.
        reset();
        ground(byte, out);
      }
      return;

    case State::kSs3:
      if (byte >= '0' && byte <= '9') {
        if (sequence_.size() < kMaxSequence) {
          sequence_.push_back(static_cast<char>(byte));
        } else {
          overlong_ = true;
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        endSs3(byte, out);
      } else {
        reset();
        ground(byte, out);
      }
      return;

    case State::kCsiBracket:
      // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
      if (byte >= 'A' && byte <= 'E') {
        out.push_back(extendedKeyEvent(static_cast<uint8_t>(scan::kF1 + byte - 'A')));
        reset();
      } else if (byte >= 0x40 && byte <= 0x7E) {
        reset();
      } else {
        reset();
        ground(byte, out);
      }
      return;

    case State::kX10Mouse:
      // Three raw bytes follow ESC [ M, whatever their value.
      sequence_.push_back(static_cast<char>(byte));
      if (sequence_.size() == 3) endX10Mouse(out);
      return;

    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        reset();
        ground(byte, out);
        return;
      }
      sequence_.push_back(static_cast<char>(byte));
      if (sequence_.size() == utf8Length_) endUtf8(out);
      return;
  }
}

void InputDecoder::endUtf8(std::vector<InputEvent>& out) {
  auto decoded = decodeUtf8(sequence_);
  bool withAlt = dropCharacter_;
  reset();
  if (decoded && isC1Control(decoded->codePoint)) {
    // A control in UTF-8 counts as its byte does, after an Esc as well.
    if (withAlt) state_ = State::kEscape;
    c1Control(static_cast<uint8_t>(decoded->codePoint), out);
    return;
  }
  if (!decoded || withAlt) return;
  if (auto code = characterKeyCode(decoded->codePoint)) {
    character(*code, out);
  }
}

void InputDecoder::endCsi(uint8_t final, std::vector<InputEvent>& out) {
  std::string parameters = sequence_;
  bool overlong = overlong_;
  reset();
  if (overlong) return;

  if (!parameters.empty() && parameters[0] == '<') {
    if (final != 'M' && final != 'm') return;
    auto values = singleNumbers(parameters.substr(1));
    if (!values || values->size() != 3 || !isButtonChange((*values)[0])) return;
    int button = (*values)[0] & 3;
    if (final == 'M') {
      if (button != 3) out.push_back({InputEvent::Kind::kMousePress, static_cast<uint8_t>(button)});
    } else {
      out.push_back({InputEvent::Kind::kMouseRelease,
                     button == 3 ? InputEvent::kAllButtons : static_cast<uint8_t>(button)});
    }
    return;
  }
  if (!parameters.empty() && parameters[0] == '?') {
    // "CSI ? flags u": the kitty keyboard protocol is there.
    auto values = singleNumbers(parameters.substr(1));
    if (final == 'u' && values && values->size() == 1) {
      out.push_back({InputEvent::Kind::kKeyboardFlags, static_cast<uint8_t>((*values)[0] & 0xFF)});
    }
    return;
  }

  auto fields = csiFields(parameters);
  if (!fields) return;
  if (final == 'u') {
    decodeKittyKey(*fields, out);
    return;
  }
  // The older forms, which the kitty keyboard protocol gives an action as
  // well: a release types nothing, a repeat is the key once more.
  auto action = keyAction(*fields);
  if (!action || *action == KeyAction::kRelease) return;
  std::vector<int> values;
  for (size_t i = 0; i < fields->size(); ++i) {
    if ((*fields)[i].size() > (i == 1 ? 2u : 1u)) return;
    values.push_back(static_cast<int>((*fields)[i][0]));
  }
  int first = values.empty() ? 1 : values[0];
  if (final == '~' && values.size() == 1 && first == kPasteStartMarker) {
    out.push_back(pasteStartEvent());
    inPaste_ = true;
    afterCr_ = false;
  } else if (final == '~' && values.size() == 1 && first == kPasteEndMarker) {
    endPaste();
  } else if (final == '~') {
    if (uint8_t scan = tildeKey(values.empty() ? 0 : first)) out.push_back(extendedKeyEvent(scan));
  } else if (final == 'Z') {
    if (values.empty()) out.push_back(extendedKeyEvent(scan::kShiftTab));
  } else if (uint8_t scan = letterKey(final); scan != 0 && first == 1) {
    // "1;5A" and the like: the key with a modifier counts as the key.
    out.push_back(extendedKeyEvent(scan));
  }
}

void InputDecoder::endSs3(uint8_t final, std::vector<InputEvent>& out) {
  bool overlong = overlong_;
  reset();
  if (overlong) return;
  if (uint8_t scan = letterKey(final)) {
    out.push_back(extendedKeyEvent(scan));
  } else if (final == 'M') {
    out.push_back(keyEvent(key::kEnter));  // keypad Enter
  } else if (final == 'I') {
    out.push_back(keyEvent(key::kTab));
  } else if (final == 'X') {
    out.push_back(keyEvent('='));
  } else if (final >= 'j' && final <= 'y') {
    out.push_back(keyEvent(static_cast<uint8_t>(final - 0x40)));  // keypad * + , - . / 0-9
  }
}

void InputDecoder::endX10Mouse(std::vector<InputEvent>& out) {
  int button = static_cast<uint8_t>(sequence_[0]) - 32;
  reset();
  if (button < 0 || !isButtonChange(button)) return;
  if ((button & 3) == 3) {
    out.push_back({InputEvent::Kind::kMouseRelease, InputEvent::kAllButtons});
  } else {
    out.push_back({InputEvent::Kind::kMousePress, static_cast<uint8_t>(button & 3)});
  }
}

std::vector<InputEvent> decodeInput(std::span<const uint8_t> bytes) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed(bytes, events);
  decoder.finish(events);
  return events;
}

}  // namespace tastenmeister
