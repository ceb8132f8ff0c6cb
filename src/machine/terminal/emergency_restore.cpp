#include "machine/terminal/emergency_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "machine/terminal/console_keyboard_mode.h"
#include "machine/terminal/terminal_guardian.h"

namespace tastenmeister {

namespace {

constexpr size_t kMaxUndoBytes = TerminalGuardian::kMaxUndoBytes;

// Read by signal handlers on any thread. The state says who may touch the
// rest: the program while it rewrites them (its own handlers blocked), or
// the one handler that claimed them to give the terminal back, for good:
// the program ends then.
enum State : int { kDisarmed, kArmed, kRestoring };
std::atomic<int> state{kDisarmed};
static_assert(std::atomic<int>::is_always_lock_free);
termios savedModes;
char undoBytes[kMaxUndoBytes];
size_t undoLength = 0;
char clearBytes[64];
size_t clearLength = 0;
std::atomic<int> guardianFd{-1};
std::atomic<int> keyboardMode{-1};

// Runs body with every signal blocked, so that no handler sees half of a change.
template <typename Body>
void withSignalsBlocked(Body body) {
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  body();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void setEmergencyGuardian(int fd) {
  guardianFd = fd;
}

void setEmergencyScreenClear(std::string_view bytes) {
  clearLength = bytes.size() <= sizeof clearBytes ? bytes.size() : 0;
  std::memcpy(clearBytes, bytes.data(), clearLength);
}

void armEmergencyRestore(const termios& modes, std::string_view bytes) {
  withSignalsBlocked([&] {
    int expected = kArmed;
    if (!state.compare_exchange_strong(expected, kDisarmed) && expected == kRestoring) return;
    savedModes = modes;
    undoLength = std::min(bytes.size(), kMaxUndoBytes);
    std::memcpy(undoBytes, bytes.data(), undoLength);
    state.store(kArmed);
    TerminalGuardian::arm(guardianFd, {undoBytes, undoLength});
  });
}

void disarmEmergencyRestore() {
  int expected = kArmed;
  state.compare_exchange_strong(expected, kDisarmed);
}

void emergencyGivenBack() {
  TerminalGuardian::givenBack(guardianFd);
}

void armEmergencyKeyboardMode(int mode) {
  keyboardMode = mode;
  TerminalGuardian::armKeyboardMode(guardianFd, mode);
}

namespace {
// Apart from the terminal's modes, and once: a keyboard left raw is worse than any of them.
void restoreEmergencyKeyboardMode() noexcept {
  int mode = keyboardMode.exchange(-1);
  if (mode < 0) return;
  int savedErrno = errno;
  giveKeyboardModeBack(STDIN_FILENO, mode);
  errno = savedErrno;
}
}  // namespace

bool programOwnsTerminal() noexcept {
  const pid_t owner = ::tcgetpgrp(STDIN_FILENO);
  return owner < 0 || owner == ::getpgrp();
}

void emergencyRestore() noexcept {
  restoreEmergencyKeyboardMode();
  int expected = kArmed;
  if (!state.compare_exchange_strong(expected, kRestoring)) return;
  int savedErrno = errno;
  // In the background a write (with tostop) or a change of settings would stop the process.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTTOU);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  const bool ours = programOwnsTerminal();
  size_t length = undoLength;
  if (!ours && clearLength > 0 && clearLength <= length &&
      std::memcmp(undoBytes + length - clearLength, clearBytes, clearLength) == 0) {
    length -= clearLength;
  }
  // A terminal that reads nothing must not hold the end up: one try, no waiting.
  int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  (void)!::write(STDOUT_FILENO, undoBytes, length);
  if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
  if (ours) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
  TerminalGuardian::givenBack(guardianFd);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = savedErrno;
}

}  // namespace tastenmeister
