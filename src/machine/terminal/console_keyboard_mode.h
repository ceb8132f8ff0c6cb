#pragma once

#include "machine/terminal/keyboard_keeper.h"

namespace tastenmeister {

// The keyboard mode of the Linux virtual console on standard input, while the
// Morse key reads the keyboard as key codes (medium-raw). A console left so
// cannot be typed on: the old mode is given back like the terminal's own
// modes, on a stop and on every way out, and the emergency restore and the
// guardian (or, for a user without the right to configure terminals, the
// keeper) know it while medium-raw is in force.
class ConsoleKeyboardMode {
 public:
  // Call while the program has one thread: the keeper is forked here.
  ConsoleKeyboardMode() = default;
  ~ConsoleKeyboardMode() { leave(); }
  ConsoleKeyboardMode(const ConsoleKeyboardMode&) = delete;
  ConsoleKeyboardMode& operator=(const ConsoleKeyboardMode&) = delete;

  // Medium-raw from now on, where standard input is a virtual console in
  // Unicode or 8-bit mode that lets the program change it; false, and nothing
  // changed, elsewhere (a pseudo-terminal, tmux, ssh).
  bool enter();
  // The old mode back; key codes not yet read are discarded, as they would read as text.
  void leave();
  // For a stop: the old mode back while the mode stays in use; takeAgain
  // sets medium-raw again after the continue.
  void giveBack() const;
  void takeAgain() const;
  bool inUse() const { return saved_ >= 0; }

 private:
  // Armed and disarmed with the emergency restore.
  void arm(int mode) const;

  int saved_ = -1;
  KeyboardKeeper keeper_;
};

// Puts mode back on the console of fd; where fd was hung up, through the
// console's own device. False when the kernel refused it. Async-signal-safe,
// for the emergency restore and the keeper.
bool giveKeyboardModeBack(int fd, int mode) noexcept;
// The same for the guardian, a session leader without a controlling
// terminal: refused, it waits up to a second for the console to be let go
// (its session leader has died) and then takes it as its own controlling
// terminal, which may change the mode. Async-signal-safe.
void giveKeyboardModeBackAsLeader(int fd, int mode) noexcept;

}  // namespace tastenmeister
