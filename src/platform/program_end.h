#pragma once

#include <signal.h>

namespace tastenmeister {

// Thrown by the real platform when the program must end at once, without
// saving: a signal that ends the program (signal holds its number); a lost
// terminal ends as for SIGHUP. main restores the terminal and ends by that
// signal (or with 128 + its number when the signal is ignored).
struct ProgramEnd {
  int signal = 0;
};

// A signal that ends the program and has not yet been acted on. The real
// platform's signal handler notes it (async-signal-safe); every loop that
// would go back into a system call after EINTR looks at it first, so that a
// write that never finishes cannot hold the end up.
void notePendingEnd(int signal) noexcept;
int pendingEnd() noexcept;
// Throws ProgramEnd for the pending signal, if there is one.
void endIfPending();

// Puts the signal's default action back; the one before goes into old when
// given. Async-signal-safe.
void setDefaultAction(int signal, struct sigaction* old = nullptr) noexcept;

// Ends the process by signal, as its default action does: the default put
// back, the signal unblocked and raised. Async-signal-safe, so that main and
// a signal handler end the same way. Returns only where the signal leaves
// the process alive.
void endBySignal(int signal) noexcept;

}  // namespace tastenmeister
