#pragma once

#include <signal.h>
#include <time.h>

#include <vector>

namespace tastenmeister {

// The program's signal dispositions, set up on construction and put back on
// destruction. One at a time: the handlers need a fixed place.
//
// - Signals that end the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
//   SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF) and the notices
//   SIGWINCH and SIGCONT become bytes on a pipe, so that every wait of the
//   platform sees them beside the terminal's input and none is lost between
//   a check and a wait. SIGTSTP stays blocked and pending until the program
//   stops by it: a continue sent after it takes it away, so that a continue
//   is never lost however close behind the stop it comes. (The program's
//   threads block all of these; they reach the main thread alone.) An
//   ending signal is also noted as pending
//   (see program_end.h), and a watchdog gives the terminal back and ends the
//   program by that signal if the program's own loop has not done so within
//   0.8 s (a write to a terminal that reads nothing, say).
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT restore the terminal from the
//   handler (emergency_restore.h), then take their default action.
// A signal that whoever started the program ignores (nohup, a background
// job) stays ignored, except SIGWINCH and SIGCONT.
class SignalPipe {
 public:
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // Readable while a signal is waiting.
  int fd() const { return pollFd_; }
  // The signals that arrived since the last call, oldest first; a SIGTSTP
  // waiting comes last (any continue before it came before the stop).
  std::vector<int> drainSignals();
  // Stops the process by the SIGTSTP waiting; returns once it is continued
  // (at once where the system does not stop it, or a continue has taken the
  // stop away), with the signals that came meanwhile, the continue that
  // ended the stop taken.
  std::vector<int> stopHere();

  static bool endsProgram(int signal);

 private:
  struct Installed {
    int signal;
    struct sigaction old;
  };
  void install(int signal, const struct sigaction& action, bool evenIfIgnored);

  int readFd_ = -1;
  int writeFd_ = -1;
  // Readable while the pipe holds a byte or a SIGTSTP waits (stopFd_).
  int pollFd_ = -1;
  int stopFd_ = -1;
  bool blocksStops_ = false;
  timer_t watchdog_{};
  bool haveWatchdog_ = false;
  std::vector<Installed> installed_;
};

}  // namespace tastenmeister
