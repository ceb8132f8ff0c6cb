/*
 * Sets signals to default or ignored before emptying the mask, so that one held back meanwhile
 * cannot run an inherited handler.
 */
#include "machine/terminal/helper_process_signals.h"

#include <signal.h>

#include <initializer_list>

namespace tastenmeister {

void takeHelperProcessSignals() {
  for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
  for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
    ::signal(number, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace tastenmeister
