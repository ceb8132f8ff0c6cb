/*
 * Passes the undo bytes between program and guardian through one atomic state: watch fills the
 * buffer before it publishes kOn, and takeBack competes with the guardian's undo for that state,
 * so one side gets the bytes.
 */
#include "machine/terminal/stop_undo.h"

#include <time.h>

#include <algorithm>
#include <cstring>

namespace tastenmeister {

void StopUndo::watch(std::string_view bytes) {
  length_ = std::min(bytes.size(), kMaxBytes);
  std::memcpy(bytes_, bytes.data(), length_);
  state_.store(bytes.empty() ? kNone : kOn, std::memory_order_release);
}

bool StopUndo::takeBack() {
  // A guardian sends a few bytes; one stopped while it sends is not waited for long.
  constexpr int kWaitsMs = 1000;
  for (int waited = 0;; ++waited) {
    uint32_t now = state_.load(std::memory_order_acquire);
    if (now == kOn) {
      // Failing means the guardian claimed the bytes since the load, so the state is read again.
      if (state_.compare_exchange_strong(now, kNone, std::memory_order_acq_rel)) return false;
      continue;
    }
    // After about a second kTaking counts as undone too.
    if (now != kTaking || waited >= kWaitsMs) return now != kNone;
    timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

void StopUndo::forget() {
  uint32_t expected = kUndone;
  state_.compare_exchange_strong(expected, kNone, std::memory_order_acq_rel);
}

bool StopUndo::watched() const {
  return state_.load(std::memory_order_acquire) == kOn;
}

std::string_view StopUndo::undoneAtStop() const {
  if (state_.load(std::memory_order_acquire) != kUndone) return {};
  return {bytes_, length_};
}

}  // namespace tastenmeister
