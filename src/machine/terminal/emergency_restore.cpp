#include "machine/terminal/emergency_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/terminal/console_keyboard_mode.h"
#include "machine/terminal/terminal_guardian.h"

namespace tastenmeister {

namespace {

constexpr size_t kMaxUndoBytes = TerminalGuardian::kMaxUndoBytes;

// Read by signal handlers, so plain static storage written with every signal blocked.
termios savedModes;
char undoBytes[kMaxUndoBytes];
size_t undoLength = 0;
volatile sig_atomic_t armed = 0;
volatile sig_atomic_t guardianFd = -1;
volatile sig_atomic_t keyboardMode = -1;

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

void armEmergencyRestore(const termios& modes, std::string_view bytes) {
  withSignalsBlocked([&] {
    savedModes = modes;
    undoLength = std::min(bytes.size(), kMaxUndoBytes);
    std::memcpy(undoBytes, bytes.data(), undoLength);
    armed = 1;
    TerminalGuardian::arm(guardianFd, {undoBytes, undoLength});
  });
}

void disarmEmergencyRestore() {
  armed = 0;
}

void emergencyGivenBack() {
  TerminalGuardian::givenBack(guardianFd);
}

void armEmergencyKeyboardMode(int mode) {
  keyboardMode = mode;
  TerminalGuardian::armKeyboardMode(guardianFd, mode);
}

namespace {
// Apart from the terminal's modes: a keyboard left raw is worse than any of them.
void restoreEmergencyKeyboardMode() noexcept {
  int mode = keyboardMode;
  if (mode < 0) return;
  keyboardMode = -1;
  int savedErrno = errno;
  giveKeyboardModeBack(STDIN_FILENO, mode);
  errno = savedErrno;
}
}  // namespace

void emergencyRestore() noexcept {
  restoreEmergencyKeyboardMode();
  if (armed == 0) return;
  armed = 0;
  int savedErrno = errno;
  // A terminal that reads nothing must not hold the end up: one try, no waiting.
  int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  (void)!::write(STDOUT_FILENO, undoBytes, undoLength);
  if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  TerminalGuardian::givenBack(guardianFd);
  errno = savedErrno;
}

}  // namespace tastenmeister
