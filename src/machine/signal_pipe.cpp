#include "machine/signal_pipe.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "machine/terminal/emergency_restore.h"
#include "machine/terminal/terminal_charset.h"
#include "platform/program_end.h"

namespace tastenmeister {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr int kNotices[] = {SIGWINCH, SIGCONT};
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

sigset_t just(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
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
    // Whatever the program still writes on its way out must not stop it:
    // in the background (with tostop) SIGTTOU would, and for good.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, nullptr);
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

// SIGTSTP waits blocked and never comes here: a handler of its own only
// keeps ncurses from putting in its own, as it does for the default action.
void onHeldStop(int) {}

void onWatchdog(int) {
  if (int signal = pendingEnd(); signal != 0) endFromHandler(signal);
}

void onCrash(int signal) {
  // SA_RESETHAND has put the default action back: a real fault repeats and
  // ends the process; a sent signal needs raising again.
  emergencyRestore();
  ::raise(signal);
}

// Made while errno still says why the pipe or its poll set could not be had.
std::runtime_error signalsRefused() {
  if (errno == EMFILE || errno == ENFILE) {
    return std::runtime_error(textForLocale(
        "Zu viele offene Dateien: die Signale lassen sich nicht empfangen (ulimit -n prüfen)."));
  }
  return std::runtime_error("Die Signale lassen sich nicht empfangen (keine Pipe frei).");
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
    throw signalsRefused();
  }
  readFd_ = fds[0];
  writeFd_ = fds[1];
  pollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event readable{};
  readable.events = EPOLLIN;
  if (pollFd_ < 0 || ::epoll_ctl(pollFd_, EPOLL_CTL_ADD, readFd_, &readable) != 0) {
    const int why = errno;
    if (pollFd_ >= 0) ::close(pollFd_);
    ::close(readFd_);
    ::close(writeFd_);
    errno = why;
    throw signalsRefused();
  }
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
  for (int signal : kNotices) install(signal, action, true);

  // A SIGTSTP that whoever started the program ignores stays ignored; else
  // it waits, blocked, until the program stops by it, and a signalfd shows it.
  struct sigaction stop = {};
  sigaction(SIGTSTP, nullptr, &stop);
  const sigset_t stops = just(SIGTSTP);
  if (stop.sa_handler != SIG_IGN) stopFd_ = ::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  if (stopFd_ >= 0 && ::epoll_ctl(pollFd_, EPOLL_CTL_ADD, stopFd_, &readable) == 0) {
    struct sigaction held = {};
    held.sa_handler = onHeldStop;
    sigemptyset(&held.sa_mask);
    install(SIGTSTP, held, false);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    blocksStops_ = true;
  }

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
  if (blocksStops_) {
    // A stop still waiting is dropped (ignoring a signal discards it), not taken on the way out.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, nullptr);
    const sigset_t stops = just(SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  }
  // The watchdog first: firing after its handler is gone, it would end the
  // process by its own signal instead of the one that was noted.
  if (haveWatchdog_) {
    watchdogReady.store(false);
    timer_delete(watchdog_);
  }
  for (auto it = installed_.rbegin(); it != installed_.rend(); ++it) {
    sigaction(it->signal, &it->old, nullptr);
  }
  handlerFd.store(-1);
  if (stopFd_ >= 0) ::close(stopFd_);
  ::close(pollFd_);
  ::close(readFd_);
  ::close(writeFd_);
}

std::vector<int> SignalPipe::drainSignals() {
  std::vector<int> signals;
  unsigned char bytes[64];
  for (;;) {
    ssize_t n = ::read(readFd_, bytes, sizeof bytes);
    if (n <= 0) break;
    signals.insert(signals.end(), bytes, bytes + n);
  }
  sigset_t pending;
  if (blocksStops_ && sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1) {
    signals.push_back(SIGTSTP);
  }
  return signals;
}

std::vector<int> SignalPipe::stopHere() {
  // Unblocked with its default action, the SIGTSTP still waiting stops the
  // process right here; the continue's handler runs on this thread on the
  // way out. A continue that came first has taken the stop away.
  struct sigaction ours = {};
  setDefaultAction(SIGTSTP, &ours);
  const sigset_t stops = just(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  std::vector<int> signals = drainSignals();
  auto continued = std::find(signals.begin(), signals.end(), SIGCONT);
  if (continued != signals.end()) signals.erase(continued);
  return signals;
}

}  // namespace tastenmeister
