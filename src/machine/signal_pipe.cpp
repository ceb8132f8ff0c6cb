#include "machine/signal_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "machine/terminal/emergency_restore.h"
#include "platform/program_end.h"

namespace tastenmeister {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr int kNotices[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// How long the program's own loop has to act on an ending signal.
constexpr long kWatchdogNs = 800'000'000;

// What the handlers reach; a signal handler can reach nothing else. The
// timer is set before watchdogReady says so.
std::atomic<int> handlerFd{-1};
timer_t watchdogTimer{};
std::atomic<bool> watchdogReady{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Room for a crash handler when the stack itself has overflowed.
alignas(16) uint8_t alternateStack[64 * 1024];

// The signal's default action back in place; the one before is put in old when given.
void setDefaultAction(int signal, struct sigaction* old) {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, old);
}

// Gives the terminal back and ends the process by signal, from a handler.
void endFromHandler(int signal) {
  emergencyRestore();
  endBySignal(signal);
  ::_exit(128 + signal);  // the signal is ignored by its default action
}

void onSignal(int signal) {
  int savedErrno = errno;
  if (SignalPipe::endsProgram(signal) && pendingEnd() == 0) {
    notePendingEnd(signal);
    if (watchdogReady.load()) {
      itimerspec once = {};
      once.it_value.tv_nsec = kWatchdogNs;
      timer_settime(watchdogTimer, 0, &once, nullptr);
    }
  }
  unsigned char byte = static_cast<unsigned char>(signal);
  if (int fd = handlerFd.load(); fd >= 0) (void)!::write(fd, &byte, 1);
  errno = savedErrno;
}

void onWatchdog(int) {
  if (int signal = pendingEnd(); signal != 0) endFromHandler(signal);
}

void onCrash(int signal) {
  // SA_RESETHAND has put the default action back: a real fault repeats and
  // ends the process; a sent signal needs raising again.
  emergencyRestore();
  ::raise(signal);
}

}  // namespace

bool SignalPipe::endsProgram(int signal) {
  for (int ending : kEndingSignals) {
    if (ending == signal) return true;
  }
  return false;
}

SignalPipe::SignalPipe() {
  if (handlerFd.load() >= 0) throw std::logic_error("SignalPipe: only one at a time");
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::runtime_error("Die Signale lassen sich nicht empfangen (keine Pipe frei).");
  }
  readFd_ = fds[0];
  writeFd_ = fds[1];
  handlerFd.store(writeFd_);

  struct sigaction watchdog = {};
  watchdog.sa_handler = onWatchdog;
  sigemptyset(&watchdog.sa_mask);
  install(SIGRTMIN, watchdog, true);
  sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGRTMIN;
  haveWatchdog_ = timer_create(CLOCK_MONOTONIC, &event, &watchdog_) == 0;
  if (haveWatchdog_) {
    watchdogTimer = watchdog_;
    watchdogReady.store(true);
  }

  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) install(signal, action, false);
  for (int signal : kNotices) install(signal, action, signal != SIGTSTP);

  stack_t stack = {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);
  struct sigaction crash = {};
  crash.sa_handler = onCrash;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&crash.sa_mask);
  for (int signal : kCrashSignals) install(signal, crash, true);
}

void SignalPipe::install(int signal, const struct sigaction& action, bool evenIfIgnored) {
  struct sigaction old = {};
  sigaction(signal, nullptr, &old);
  if (!evenIfIgnored && old.sa_handler == SIG_IGN) return;
  if (sigaction(signal, &action, &old) == 0) installed_.push_back({signal, old});
}

SignalPipe::~SignalPipe() {
  for (auto it = installed_.rbegin(); it != installed_.rend(); ++it) {
    sigaction(it->signal, &it->old, nullptr);
  }
  if (haveWatchdog_) {
    watchdogReady.store(false);
    timer_delete(watchdog_);
  }
  handlerFd.store(-1);
  ::close(readFd_);
  ::close(writeFd_);
}

std::vector<int> SignalPipe::take() {
  std::vector<int> signals;
  unsigned char bytes[64];
  for (;;) {
    ssize_t n = ::read(readFd_, bytes, sizeof bytes);
    if (n <= 0) break;
    signals.insert(signals.end(), bytes, bytes + n);
  }
  return signals;
}

std::vector<int> SignalPipe::stopHere() {
  struct sigaction ours = {};
  setDefaultAction(SIGTSTP, &ours);
  ::raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  // The continue's handler may run on another thread, a moment later; one
  // that does not come means the system did not stop the process.
  constexpr int kContinueWaitMs = 100;
  std::vector<int> signals;
  bool continued = false;
  pollfd pipe{readFd_, POLLIN, 0};
  while (!continued && ::poll(&pipe, 1, kContinueWaitMs) > 0) {
    for (int signal : take()) {
      if (signal == SIGCONT && !continued) {
        continued = true;
      } else {
        signals.push_back(signal);
      }
    }
  }
  return signals;
}

}  // namespace tastenmeister
