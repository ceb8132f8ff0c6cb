#include "platform/files/write_all.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "platform/files/error_numbers.h"
#include "platform/files/runtime_error.h"
#include "platform/program_end.h"

namespace tastenmeister {

namespace {

// How long a write may find no room (a FIFO that nobody reads) before it
// counts as failed.
constexpr int kNoRoomLimitMs = 2000;

// Waits until fd takes bytes again; false when the limit passes first.
bool waitForRoom(int fd, std::chrono::steady_clock::time_point giveUp) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd, POLLOUT, 0};
    int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno == EINTR) {
      endIfPending();
      continue;
    }
    if (ready < 0) return true;  // the write itself will tell what is wrong
  }
}

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// alone: the SIGPIPE the write raises is taken back, so that the loss is
// reported as the file's write error instead of ending the program without
// a word. A SIGPIPE sent from outside still ends the program.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

  // Takes back the SIGPIPE that a failed write raised.
  void discardRaised() {
    if (pendingBefore_) return;
    struct timespec none {};
    sigtimedwait(&pipe_, nullptr, &none);
  }

 private:
  sigset_t pipe_{};
  sigset_t before_{};
  bool pendingBefore_ = false;
};

}  // namespace

int writeAllOrError(int fd, std::string_view bytes, size_t& written) {
  written = 0;
  std::optional<std::chrono::steady_clock::time_point> giveUp;
  PipeSignalHeld pipeSignal;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EPIPE) {
      pipeSignal.discardRaised();
      return EPIPE;
    }
    if (n < 0 && errno == EINTR) {
      endIfPending();
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      if (!giveUp)
        giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNoRoomLimitMs);
      if (waitForRoom(fd, *giveUp)) continue;
      return EAGAIN;
    }
    // A write that takes nothing without an error: the device is full.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    written += static_cast<size_t>(n);
    giveUp.reset();
  }
  return 0;
}

// A file that takes nothing for two seconds is an error the user is told about.
void writeAllOrThrow(int fd, std::string_view bytes, std::string_view location,
                     std::string_view file) {
  size_t written = 0;
  const int err = writeAllOrError(fd, bytes, written);
  if (err == 0) return;
  if (err == EAGAIN) {
    throw RuntimeError(101, std::string(location),
                       "Datei \"" + std::string(file) + "\": nimmt nichts mehr an");
  }
  throwFileError(err, FileStep::kWrite, location, file);
}

}  // namespace tastenmeister
