#pragma once

#include <sys/types.h>

#include <span>

namespace tastenmeister {

// The small processes forked to outlive the program (the guardian, the
// keyboard's keeper).

// Forks with every signal blocked, so that no handler of the program runs
// in the child before takeHelperProcessSignals; the parent's mask is as it
// was when this returns there.
pid_t forkHelperProcess();
// In the child: the program's handlers reset, hang-up and job control
// ignored so that neither ends nor stops it before the program, then every
// signal let through.
void takeHelperProcessSignals();
// At the program's end, once the helper has been told to go: it is reaped
// within a moment, or killed (someone stopped it) and reaped then.
void endHelperProcess(pid_t pid);
// In the child: every descriptor but those kept (-1 for none) closed.
void closeAllDescriptorsBut(std::span<int> kept);

}  // namespace tastenmeister
