#pragma once

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

namespace tastenmeister {

// Starts body on a thread of its own that blocks every signal a fault does
// not raise in the thread itself, as do the threads that libraries start
// from it: the program's signals are then handled on the main thread alone,
// where its handlers and its signal pipe expect them. (SIGSEGV, SIGBUS,
// SIGFPE and SIGILL stay open: blocked, a fault would end the process
// without its handler giving the terminal back.) Where no thread can be
// made (a process limit, no address space left) the result is not joinable.
template <typename Body>
std::thread threadWithSignalsBlocked(Body&& body) {
  sigset_t blocked;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&blocked, fault);
  // Back to the caller's own signals however the start ends.
  struct Restore {
    sigset_t before;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  } restore{};
  pthread_sigmask(SIG_SETMASK, &blocked, &restore.before);
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error&) {
    return std::thread();
  }
}

}  // namespace tastenmeister
