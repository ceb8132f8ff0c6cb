#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
  };
  static constexpr uint8_t kAllButtons = 255;

  Kind kind;
  uint8_t code;
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Turns the bytes a terminal sends (xterm conventions: UTF-8 characters, CSI
// and SS3 keys, SGR and X10 mouse reports, the kitty keyboard protocol's key
// reports) into key codes, mouse changes and Ctrl key changes.
// Bytes may arrive in any pieces: the start of a sequence is held until the
// rest comes, or until finish() says no more is coming (a lone Esc). Unknown
// or broken sequences are dropped whole.
class InputDecoder {
 public:
  void feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out);
  // True while the start of a sequence or character is held.
  bool pending() const { return state_ != State::kGround; }
  // Nothing more follows the bytes held: a lone Esc becomes key 27, any
  // other unfinished sequence or character is dropped.
  void finish(std::vector<InputEvent>& out);

 private:
  enum class State : uint8_t { kGround, kEscape, kCsi, kSs3, kCsiBracket, kX10Mouse, kUtf8 };

  void feedByte(uint8_t byte, std::vector<InputEvent>& out);
  void ground(uint8_t byte, std::vector<InputEvent>& out);
  void startUtf8(uint8_t lead, bool drop);
  void endCsi(uint8_t final, std::vector<InputEvent>& out);
  void endSs3(uint8_t final, std::vector<InputEvent>& out);
  void endX10Mouse(std::vector<InputEvent>& out);
  void reset();

  State state_ = State::kGround;
  std::string sequence_;        // parameter bytes of a CSI or SS3, or the bytes of a character
  bool overlong_ = false;       // the sequence outgrew any key: drop it when it ends
  bool dropCharacter_ = false;  // the character was typed with Alt: not a key of ours
  size_t utf8Length_ = 0;
};

// All events in bytes, as if nothing followed them.
std::vector<InputEvent> decodeInput(std::span<const uint8_t> bytes);

}  // namespace tastenmeister
