#pragma once

namespace tastenmeister {

// In a process forked to outlive the program (the guardian, the keyboard's
// keeper), with every signal blocked: the program's handlers are reset
// before anything is let through, and neither a hang-up nor job control can
// end or stop it before the program. Then the signals are unblocked.
void takeHelperProcessSignals();

}  // namespace tastenmeister
