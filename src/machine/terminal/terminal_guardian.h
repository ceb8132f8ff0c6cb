#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string_view>

#include "machine/terminal/stop_undo.h"

namespace tastenmeister {

// The terminal's last resort when the program cannot give it back: a process
// of its own, since no handler of the program runs on SIGKILL (the
// out-of-memory killer) or SIGSTOP. It holds one end of a socket pair with
// the program, the terminal, the terminal's modes to put back, the bytes that
// undo the program's modes now in force (which the program keeps current,
// arm) and, in shared memory, the undo of the input modes a shell cannot
// undo (StopUndo).
// - When the program's end of the socket closes, however the program ended,
//   it sends those bytes, puts the modes back, discards the pending input and
//   exits. While another process group (the shell) owns the terminal it
//   sends only the bytes, less those that clear the screen.
// - While such input modes are set it looks at the program's state a few
//   times a second, and undoes them when the program is stopped. Otherwise
//   it sleeps until the program tells it something.
// In a process group of its own, deaf to hang-up and job control, so that
// neither a kill of the program's process group nor a stop takes it along;
// named "tastenm-wache", so that a kill by the program's name spares it.
// The program never depends on it: a message to a guardian that is gone or
// stopped is dropped without a signal.
class TerminalGuardian {
 public:
  // Forks the guardian; call while the program has one thread. Without a
  // guardian (no process, no socket) everything else works as before.
  explicit TerminalGuardian(const termios& modes);
  // The terminal is given back: the guardian is told to exit without
  // writing, killed after a short grace when it does not (stopped), and reaped.
  ~TerminalGuardian();
  TerminalGuardian(const TerminalGuardian&) = delete;
  TerminalGuardian& operator=(const TerminalGuardian&) = delete;

  // The socket's end (-1 without a guardian), for arm and givenBack.
  int fd() const { return socketFd_; }
  // Tells the guardian on fd what undoes the modes in force now (bytes
  // beyond kMaxUndoBytes are cut), or that the terminal is given back and
  // nothing is to be done. Async-signal-safe; they never block nor raise SIGPIPE.
  static void arm(int fd, std::string_view undoBytes) noexcept;
  static void givenBack(int fd) noexcept;
  // Tells it the Linux console's keyboard mode to put back (-1: none), which
  // it does even when the terminal was hung up. Async-signal-safe.
  static void armKeyboardMode(int fd, int mode) noexcept;

  // The bytes at the end of every undo that clear the screen (the terminal
  // keeps no other screen to go back to).
  void clearsScreen(std::string_view bytes);
  // The input modes a shell cannot undo, for the guardian to undo at a stop
  // (see StopUndo); null without a guardian.
  StopUndo* stopUndo() const { return stopUndo_; }
  // After stopUndo()->watch with some bytes: the guardian starts to look.
  void wake();

  static constexpr size_t kMaxUndoBytes = 1024;

 private:
  pid_t pid_ = -1;
  int socketFd_ = -1;
  StopUndo* stopUndo_ = nullptr;
};

}  // namespace tastenmeister
