#include "platform/program_end.h"

#include <signal.h>

#include <csignal>

namespace tastenmeister {

namespace {

// A signal handler can reach nothing but a variable of this kind.
volatile std::sig_atomic_t pendingSignal = 0;

}  // namespace

void notePendingEnd(int signal) noexcept {
  if (pendingSignal == 0) pendingSignal = signal;
}

int pendingEnd() noexcept {
  return pendingSignal;
}

void endIfPending() {
  if (int signal = pendingSignal; signal != 0) throw ProgramEnd{signal};
}

void endBySignal(int signal) noexcept {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(signal);
}

}  // namespace tastenmeister
