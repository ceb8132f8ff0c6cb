#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tastenmeister {

// The PC's keyboard buffer: at most 15 keystrokes wait, an extended key (the
// codes 0 and its scan code) counting as one. A keystroke that finds the
// buffer full is dropped, as the PC drops it, so keys typed ahead or held
// down cannot queue more than the program can take in a short while.
class KeyBuffer {
 public:
  static constexpr size_t kCapacity = 15;

  // Adds a plain key code; false when the buffer was full and it was dropped.
  bool push(uint8_t code) { return add({code, false}); }
  // Adds an extended key; false when it was dropped.
  bool pushExtended(uint8_t scanCode) { return add({scanCode, true}); }
  // Adds a key code taken from a paste; false when it was dropped.
  bool pushPasted(uint8_t code) { return add({code, false, true}); }
  // How many of the keystrokes waiting came from a paste.
  size_t pastedKeystrokes() const { return pasted_; }
  // Drops the keystrokes that came from a paste, the others keeping their
  // order; false when none waited.
  bool dropPasted();
  bool empty() const { return count_ == 0; }
  size_t keystrokes() const { return count_; }
  // Takes the next key code (the buffer is not empty). An extended key gives
  // 0 first and stays waiting until its scan code is taken as well.
  uint8_t pop();

 private:
  struct Keystroke {
    uint8_t code;
    bool extended;
    bool pasted = false;
  };
  bool add(Keystroke keystroke);

  std::array<Keystroke, kCapacity> ring_{};
  size_t first_ = 0;
  size_t count_ = 0;
  size_t pasted_ = 0;
  bool prefixTaken_ = false;
};

}  // namespace tastenmeister
