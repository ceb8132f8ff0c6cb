/*
 * Keeps keystrokes in a ring that starts at first_ and wraps at kCapacity; adding, dropping and
 * popping keep count_ and pasted_ in step.
 */
#include "platform/key_buffer.h"

#include "platform/key_codes.h"

namespace tastenmeister {

bool KeyBuffer::add(Keystroke keystroke) {
  if (count_ == kCapacity) return false;
  ring_[(first_ + count_) % kCapacity] = keystroke;
  ++count_;
  if (keystroke.pasted) ++pasted_;
  return true;
}

bool KeyBuffer::dropPasted() {
  if (pasted_ == 0) return false;
  size_t kept = 0;
  for (size_t i = 0; i < count_; ++i) {
    const Keystroke keystroke = ring_[(first_ + i) % kCapacity];
    // Compacts in place: kept never passes i, so no unread slot is overwritten. A half-read
    // extended key is never pasted, so it stays first and prefixTaken_ still fits.
    if (!keystroke.pasted) ring_[(first_ + kept++) % kCapacity] = keystroke;
  }
  count_ = kept;
  pasted_ = 0;
  return true;
}

uint8_t KeyBuffer::pop() {
  const Keystroke& next = ring_[first_];
  if (next.extended && !prefixTaken_) {
    prefixTaken_ = true;
    return key::kExtendedPrefix;
  }
  prefixTaken_ = false;
  first_ = (first_ + 1) % kCapacity;
  --count_;
  if (next.pasted) --pasted_;
  return next.code;
}

}  // namespace tastenmeister
