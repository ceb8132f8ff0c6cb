/*
 * Carries signals out of handler context through a non-blocking pipe: the handler writes each
 * signal's number as one byte, and take() later drains the bytes in ordinary code. The constructor
 * installs the handlers and the destructor puts the earlier ones back.
 */
#include "platform/real/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tastenmeister {

namespace {

// The write end for the handler; a signal handler can reach nothing else.
volatile sig_atomic_t handlerFd = -1;

void onSignal(int signal) {
  // The interrupted code may be about to read errno, which write() can change.
  int savedErrno = errno;
  unsigned char byte = static_cast<unsigned char>(signal);
  if (handlerFd >= 0) (void)!::write(handlerFd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

SignalPipe::SignalPipe() {
  if (handlerFd >= 0) throw std::logic_error("SignalPipe: only one at a time");
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  readFd_ = fds[0];
  writeFd_ = fds[1];
  // Set before any handler is installed, so the first signal already finds the pipe.
  handlerFd = writeFd_;

  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 4; ++i) {
    struct sigaction old = {};
    sigaction(kSignals[i], nullptr, &old);
    // A signal ignored by whoever started us (nohup, a background job)
    // stays ignored.
    if (kSignals[i] != SIGWINCH && old.sa_handler == SIG_IGN) continue;
    installed_[i] = sigaction(kSignals[i], &action, &old_[i]) == 0;
  }
}

SignalPipe::~SignalPipe() {
  for (int i = 0; i < 4; ++i) {
    if (installed_[i]) sigaction(kSignals[i], &old_[i], nullptr);
  }
  // Cleared only after the old handlers are back and before the descriptors close.
  handlerFd = -1;
  ::close(readFd_);
  ::close(writeFd_);
}

std::vector<int> SignalPipe::take() {
  std::vector<int> signals;
  unsigned char bytes[64];
  for (;;) {
    ssize_t n = ::read(readFd_, bytes, sizeof bytes);
    // An empty pipe gives -1 at once instead of blocking, which ends the loop.
    if (n <= 0) break;
    signals.insert(signals.end(), bytes, bytes + n);
  }
  return signals;
}

}  // namespace tastenmeister
