#include "platform/type_ahead.h"

namespace tastenmeister {

bool TypeAhead::typed(uint8_t code, int64_t nowMs) {
  endPaste();
  return !buffer_.push(code) && bell(nowMs);
}

bool TypeAhead::typedExtended(uint8_t scanCode, int64_t nowMs) {
  endPaste();
  return !buffer_.pushExtended(scanCode) && bell(nowMs);
}

void TypeAhead::endPaste() {
  // The pasted key already in the buffer goes too: else it is read before the typed key.
  bool dropped = buffer_.dropPasted() || !paste_.empty();
  paste_.clear();
  if (dropped) restDropped_ = true;
}

void TypeAhead::pasteStarts() {
  pasteLength_ = 0;
  restDropped_ = false;
}

bool TypeAhead::pasted(uint8_t code, int64_t nowMs) {
  if (restDropped_) return false;
  ++pasteLength_;
  // Pastes that follow one another share the bound, so memory stays flat.
  if (pasteLength_ > kMaxPaste || paste_.size() + buffer_.pastedKeystrokes() >= kMaxPaste) {
    return pasteLength_ == kMaxPaste + 1 && bell(nowMs);
  }
  paste_.push_back(code);
  refill();
  return false;
}

uint8_t TypeAhead::pop() {
  uint8_t code = buffer_.pop();
  refill();
  return code;
}

bool TypeAhead::bell(int64_t nowMs) {
  // A suppressed bell leaves lastBell_ alone: after a ring at 5000, a drop at 5999 is silent and
  // one at 6000 rings.
  if (lastBell_ && nowMs - *lastBell_ < kBellGapMs) return false;
  lastBell_ = nowMs;
  return true;
}

void TypeAhead::refill() {
  if (paste_.empty() || buffer_.pastedKeystrokes() > 0) return;
  if (buffer_.pushPasted(paste_.front())) paste_.pop_front();
}

}  // namespace tastenmeister
