/*
 * Holds one pending signal number, 0 meaning none, for ordinary code to turn into a ProgramEnd,
 * and ends the process through a signal's default action.
 */
#include "platform/program_end.h"

#include <signal.h>

#include <atomic>

namespace tastenmeister {

namespace {

// Lock-free, so that signal handlers may share it; the first signal noted stays.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void notePendingEnd(int signal) noexcept {
  int none = 0;
  pendingSignal.compare_exchange_strong(none, signal);
}

int pendingEnd() noexcept {
  return pendingSignal.load();
}

void endIfPending() {
  // The number is not cleared, so every later call throws again.
  if (int signal = pendingSignal.load(); signal != 0) throw ProgramEnd{signal};
}

void setDefaultAction(int signal, struct sigaction* old) noexcept {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, old);
}

void endBySignal(int signal) noexcept {
  setDefaultAction(signal);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  // Unblocked only after the default is back: a signal already pending would otherwise run the old
  // handler here.
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(signal);
}

}  // namespace tastenmeister
