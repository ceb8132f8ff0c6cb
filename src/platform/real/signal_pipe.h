#pragma once

#include <csignal>
#include <vector>

namespace tastenmeister {

// SIGTERM, SIGHUP, SIGINT and SIGWINCH as bytes on a pipe, so that every wait
// of the platform sees them beside the terminal's input and none is lost
// between a check and a wait. One at a time: the handler needs a fixed place.
class SignalPipe {
 public:
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // The read end: readable while a signal is waiting.
  int fd() const { return readFd_; }
  // The signals that arrived since the last call, oldest first.
  std::vector<int> take();

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH};

  int readFd_ = -1;
  int writeFd_ = -1;
  struct sigaction old_[4] = {};
  bool installed_[4] = {};
};

}  // namespace tastenmeister
