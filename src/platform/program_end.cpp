#include "platform/program_end.h"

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

}  // namespace tastenmeister
