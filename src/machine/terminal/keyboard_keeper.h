#pragma once

#include <sys/types.h>

namespace tastenmeister {

// Gives the Linux console's keyboard its mode back when the program dies
// while it is medium-raw and no handler runs (SIGKILL, the out-of-memory
// killer), for a user without the right to configure terminals: the kernel
// lets only such a user or a process whose controlling terminal the console
// is change its keyboard mode, and the guardian may be neither (it has a
// session of its own where the program leads one). So this small process stays in the program's
// session, in a process group of its own (no kill of the program's group or stop of its job takes
// it along), deaf to hang-up and job control. It holds a socket from the program and standard
// input, and when the program's end of it closes it puts the mode it was last told back and exits.
class KeyboardKeeper {
 public:
  // Forks the keeper where standard input is a virtual console; call while
  // the program has one thread. Elsewhere, or without a fork, there is none.
  KeyboardKeeper();
  // Nothing to put back: it exits without a change and is reaped.
  ~KeyboardKeeper();
  KeyboardKeeper(const KeyboardKeeper&) = delete;
  KeyboardKeeper& operator=(const KeyboardKeeper&) = delete;

  // The mode to put back after a death (-1: none, the keyboard is as it was).
  void arm(int mode) const;

 private:
  pid_t pid_ = -1;
  int writeFd_ = -1;
};

}  // namespace tastenmeister
