#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/key_buffer.h"

namespace tastenmeister {

// The keys that wait for the program: those typed (or held down) in the PC's
// keyboard buffer of 15 keystrokes, a paste beside it. A paste is kept whole
// (up to kMaxPaste keys) and handed over one key at a time: at most one of
// its keys waits in the buffer, so each mode takes it as if typed slowly. A
// key typed while pasted keys still wait ends the paste: the rest of it, the
// key waiting in the buffer included, is dropped, so Esc is honoured at once. Times are
// milliseconds on any clock that never goes back.
class TypeAhead {
 public:
  // The longest paste kept; the rest of a longer one is dropped.
  static constexpr size_t kMaxPaste = 64 * 1024;
  // The bell for dropped keys rings at most once in this time.
  static constexpr int64_t kBellGapMs = 1000;

  // A key typed, as a plain code or an extended key's scan code. Returns
  // whether to ring the bell: it was dropped because the buffer was full.
  bool typed(uint8_t code, int64_t nowMs);
  bool typedExtended(uint8_t scanCode, int64_t nowMs);
  // A paste begins: its keys follow through pasted.
  void pasteStarts();
  // A key of the paste. Returns whether to ring the bell: the paste was cut here.
  bool pasted(uint8_t code, int64_t nowMs);

  bool empty() const { return buffer_.empty(); }
  // Takes the next key code (not empty), as KeyBuffer::pop.
  uint8_t pop();

 private:
  // A key was dropped: whether the bell may ring for it.
  bool bell(int64_t nowMs);
  // A typed key came: the paste's keys still waiting (in the buffer or beside
  // it), and those still to come, are dropped.
  void endPaste();
  // Moves the paste's next key into the buffer when none of it waits there.
  void refill();

  KeyBuffer buffer_;
  std::deque<uint8_t> paste_;
  size_t pasteLength_ = 0;    // keys of the latest paste so far, those cut off included
  bool restDropped_ = false;  // a typed key ended the latest paste
  std::optional<int64_t> lastBell_;
};

}  // namespace tastenmeister
