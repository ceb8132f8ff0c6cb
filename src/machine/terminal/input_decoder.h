#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/terminal/input_events.h"

namespace tastenmeister {

// Turns the bytes a terminal sends (xterm conventions: UTF-8 characters, CSI
// and SS3 keys, SGR and X10 mouse reports, the kitty keyboard protocol's key
// reports, bracketed paste) into key codes, pasted key codes, mouse changes
// and Ctrl key changes.
// Bytes may arrive in any pieces: the start of a sequence is held until the
// rest comes, or until finish() says no more is coming (a lone Esc). Unknown
// or broken sequences are dropped whole, and so are the terminal's strings
// (OSC, DCS, APC, PM, SOS) up to their ST or BEL: their bytes are not kept.
// A C1 control (0x80 to 0x9F: CSI, SS3, OSC, DCS, ST ...), raw or as its
// UTF-8 character, counts as Esc and the byte 0x40 below it; the decoder
// reads UTF-8, so a single-byte set's characters must come converted.
// Text between the paste markers CSI 200 ~ and CSI 201 ~ comes as pasted
// keys: printable characters, Tab, and every line end as one Enter; other
// control bytes are left out. A key that only typing gives (Esc, an arrow, a
// key report) ends a paste whose end marker has not come.
class InputDecoder {
 public:
  void feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out);
  // True while the start of a sequence, string or character is held.
  bool pending() const { return state_ != State::kGround; }
  // Nothing more follows the bytes held: a lone Esc becomes key 27, any
  // other unfinished sequence, string or character is dropped.
  void finish(std::vector<InputEvent>& out);
  // True between a paste's start marker and its end.
  bool inPaste() const { return inPaste_; }
  // The paste's end marker is not coming: what follows counts as typed.
  void endPaste();

 private:
  enum class State : uint8_t {
    kGround,
    kEscape,
    kCsi,
    kSs3,
    kCsiBracket,
    kX10Mouse,
    kUtf8,
    kString,        // inside an OSC, DCS, APC, PM or SOS string
    kStringEscape,  // an Esc inside such a string: ST, or the start of something new
    kStringUtf8,    // a UTF-8 character inside such a string
  };

  void feedByte(uint8_t byte, std::vector<InputEvent>& out);
  void ground(uint8_t byte, std::vector<InputEvent>& out);
  void pastedByte(uint8_t byte, std::vector<InputEvent>& out);
  // A character decoded: a key typed, or one pasted.
  void character(uint8_t code, std::vector<InputEvent>& out);
  void endUtf8(std::vector<InputEvent>& out);
  void startUtf8(uint8_t lead, bool drop);
  // A C1 control, as Esc and the byte 0x40 below it.
  void c1Control(uint8_t code, std::vector<InputEvent>& out);
  void endCsi(uint8_t final, std::vector<InputEvent>& out);
  void endSs3(uint8_t final, std::vector<InputEvent>& out);
  void endX10Mouse(std::vector<InputEvent>& out);
  void reset();

  State state_ = State::kGround;
  std::string sequence_;        // parameter bytes of a CSI or SS3, or the bytes of a character
  bool overlong_ = false;       // the sequence outgrew any key: drop it when it ends
  bool dropCharacter_ = false;  // the character was typed with Alt: not a key of ours
  size_t utf8Length_ = 0;
  bool inPaste_ = false;
  bool afterCr_ = false;  // in a paste, the last byte was CR: an LF after it is the same line end
};

// All events in bytes, as if nothing followed them.
std::vector<InputEvent> decodeInput(std::span<const uint8_t> bytes);

}  // namespace tastenmeister
