/*
 * Forks, sets up and finally reaps small child processes. The parent forks and later ends them;
 * the child replaces its signal handling while everything is still blocked, and can then shed
 * inherited descriptors.
 */
#include "machine/terminal/helper_process.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <initializer_list>

namespace tastenmeister {

namespace {

// Reaps pid within ms; false when it is still there.
bool reaped(pid_t pid, int ms) {
  // Sleeps about a millisecond between tries; a waitpid error other than EINTR, such as no such
  // child, also counts as gone.
  for (int waited = 0;; ++waited) {
    pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (waited >= ms) return false;
    timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

pid_t forkHelperProcess() {
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid != 0) pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return pid;
}

void takeHelperProcessSignals() {
  for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
  for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
    ::signal(number, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void closeAllDescriptorsBut(std::span<int> kept) {
  std::sort(kept.begin(), kept.end());
  unsigned from = 0;
  for (int fd : kept) {
    if (fd < 0) continue;
    // Closes the gap below each kept descriptor: 3 and 5 close 0 to 2, then 4. For a kept 0 or a
    // duplicate there is no gap, and 0 - 1 would wrap to the largest number.
    if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  ::close_range(from, ~0U, 0);
}

void endHelperProcess(pid_t pid) {
  // It exits as soon as it reads the end.
  constexpr int kGraceMs = 100;
  if (!reaped(pid, kGraceMs)) {
    ::kill(pid, SIGKILL);
    reaped(pid, 500);
  }
}

}  // namespace tastenmeister
