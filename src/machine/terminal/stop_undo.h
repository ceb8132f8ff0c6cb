#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tastenmeister {

// The undo of the input modes a shell cannot undo (mouse reports, the
// keyboard protocol's flags), in memory that the program and its guardian
// share: the guardian sends it when the program is stopped by a signal it
// cannot catch, and the state says which of the two undid the modes, so
// that they are undone once whichever it was. Lock-free, since either side
// may be stopped at any instant; only the side holding the state touches
// the bytes.
class StopUndo {
 public:
  static constexpr size_t kMaxBytes = 256;

  // --- The program ---
  // The modes are set now and bytes undo them (empty: none are set). Only
  // after takeBack, or while the modes are off.
  void watch(std::string_view bytes);
  // The program undoes the modes itself, or must know whether they are
  // still set: true when the guardian undid them at a stop (they are off),
  // false when they are as the program left them; nothing is watched after.
  bool takeBack();
  // The program has taken note of the guardian's undo and told the guardian
  // what a death now undoes (see undoneAtStop).
  void forget();

  // --- The guardian ---
  // Something is to be undone if the program stops.
  bool watched() const;
  // The program is stopped: send gets the bytes once, unless the program
  // took them back first.
  template <typename Send>
  void undo(Send send) {
    uint32_t expected = kOn;
    if (!state_.compare_exchange_strong(expected, kTaking, std::memory_order_acq_rel)) return;
    send(bytes_, length_);
    expected = kTaking;
    state_.compare_exchange_strong(expected, kUndone, std::memory_order_release);
  }
  // What the guardian undid at a stop that the program has not yet taken
  // note of (empty otherwise): a death's undo need not send it again.
  std::string_view undoneAtStop() const;

 private:
  enum : uint32_t { kNone, kOn, kTaking, kUndone };
  static_assert(std::atomic<uint32_t>::is_always_lock_free);
  std::atomic<uint32_t> state_{kNone};
  size_t length_ = 0;
  char bytes_[kMaxBytes] = {};
};

}  // namespace tastenmeister
