/*
 * Checks the signal masks of a thread started through threadWithSignalsBlocked and of a second
 * thread started inside it. Each thread copies its own mask into a local of the test, which reads
 * both copies only after the join. The caller's mask is taken before and after and must not
 * differ.
 */
#include "machine/blocked_signals_thread.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

namespace tastenmeister {
namespace {

sigset_t ownSignals() {
  sigset_t mask;
  // With a null new set the call changes nothing and only reports the calling thread's mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

// Signals the program acts on: ending ones, notices, the watchdog's.
constexpr int kHandled[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE,  SIGUSR1, SIGUSR2,
                            SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGWINCH, SIGTSTP, SIGCONT};

void expectBlocksTheProgramsSignals(const sigset_t& mask) {
  for (int signal : kHandled) EXPECT_EQ(1, sigismember(&mask, signal)) << sigabbrev_np(signal);
  EXPECT_EQ(1, sigismember(&mask, SIGRTMIN));
  // Faults stay unblocked: one raised by the thread's own code while blocked would kill the
  // process without running its handler.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    EXPECT_EQ(0, sigismember(&mask, fault)) << sigabbrev_np(fault);
  }
}

TEST(ThreadWithSignalsBlocked, ItAndTheThreadsItStartsBlockTheProgramsSignals) {
  const sigset_t before = ownSignals();
  sigset_t started;
  sigset_t startedByIt;
  std::thread thread = threadWithSignalsBlocked([&] {
    started = ownSignals();
    // As a library's thread started from it.
    std::thread([&] { startedByIt = ownSignals(); }).join();
  });
  ASSERT_TRUE(thread.joinable());
  thread.join();
  expectBlocksTheProgramsSignals(started);
  expectBlocksTheProgramsSignals(startedByIt);
  // The caller's own signals are as they were.
  const sigset_t after = ownSignals();
  for (int signal = 1; signal < SIGRTMAX; ++signal) {
    EXPECT_EQ(sigismember(&before, signal), sigismember(&after, signal)) << signal;
  }
}

}  // namespace
}  // namespace tastenmeister
