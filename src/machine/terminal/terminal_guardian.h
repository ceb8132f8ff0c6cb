#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string_view>

namespace tastenmeister {

// The terminal's last resort when the program dies without giving it back
// (SIGKILL, the out-of-memory killer): no handler of the program runs then,
// so a process of its own does it. It holds the read end of a pipe from the
// program, the terminal, the terminal's modes to put back and the bytes
// that undo the program's modes now in force, which the program keeps
// current (send). When the pipe's last write end closes, however the
// program ended, it sends those bytes, puts the modes back, discards the
// pending input and exits; while the program lives it writes nothing. In
// a session of its own and deaf to hang-up and job control, so that
// neither a kill of the program's process group nor a stop takes it along.
class TerminalGuardian {
 public:
  // Forks the guardian; call while the program has one thread. Without a
  // guardian (no fork, no pipe) everything else works as before.
  explicit TerminalGuardian(const termios& modes);
  // The terminal is given back: the guardian exits without writing and is reaped.
  ~TerminalGuardian();
  TerminalGuardian(const TerminalGuardian&) = delete;
  TerminalGuardian& operator=(const TerminalGuardian&) = delete;

  // The pipe's write end (-1 without a guardian), for arm and givenBack.
  int fd() const { return writeFd_; }
  // Tells the guardian on fd what undoes the modes in force now (bytes
  // beyond kMaxUndoBytes are cut), or that the terminal is given back and
  // nothing is to be done. Async-signal-safe; never block.
  static void arm(int fd, std::string_view undoBytes) noexcept;
  static void givenBack(int fd) noexcept;
  // Tells it the Linux console's keyboard mode to put back (-1: none), which
  // it does even when the terminal was hung up. Async-signal-safe.
  static void armKeyboardMode(int fd, int mode) noexcept;

  static constexpr size_t kMaxUndoBytes = 1024;

 private:
  pid_t pid_ = -1;
  int writeFd_ = -1;
};

}  // namespace tastenmeister
