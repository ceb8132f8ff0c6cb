#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

namespace tastenmeister {

// One key of the Linux console's keyboard going down or up.
struct ConsoleKeyChange {
  uint16_t code;  // the kernel's key code: 1 Esc, 29 Left Ctrl, 97 Right Ctrl ...
  bool down;
  // A press of a key that is down already: the console's repeat of a held key.
  bool repeat;
  friend bool operator==(const ConsoleKeyChange&, const ConsoleKeyChange&) = default;
};

// Reads the bytes of the console's medium-raw keyboard mode: a key code below
// 128 as one byte (plus 128 for its release); a higher one as three: 0 (128
// for a release), then its upper and its lower seven bits, each with bit 7
// set. Bytes may come in any pieces; a sequence broken by a byte without bit 7
// is dropped and that byte read afresh.
class ConsoleKeyCodes {
 public:
  static constexpr uint16_t kCodes = 1 << 14;

  void feed(std::span<const uint8_t> bytes, std::vector<ConsoleKeyChange>& out);
  bool isDown(uint16_t code) const { return down_.test(code); }
  // Every key counts as up: its release went elsewhere (another console).
  void forgetHeld() { down_.reset(); }

 private:
  void change(uint16_t code, bool down, std::vector<ConsoleKeyChange>& out);

  std::bitset<kCodes> down_;
  int pending_ = 0;  // bytes of a long code still to come
  bool longDown_ = false;
  uint16_t longCode_ = 0;
};

}  // namespace tastenmeister
