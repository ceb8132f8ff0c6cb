#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "terminal_session.h"

namespace tastenmeister {

// Makes this test process the one that takes over what the program leaves
// running (its children's children): then every such process can be seen.
class Orphans {
 public:
  Orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  // What is still left (a test that failed half-way) is killed, so that no
  // stopped process outlives the test.
  ~Orphans() {
    for (pid_t orphan : childrenOf(getpid())) kill(orphan, SIGKILL);
    noneLeft(std::chrono::milliseconds(1000));
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  Orphans(const Orphans&) = delete;
  Orphans& operator=(const Orphans&) = delete;
  // True once no process is left beside the test (the program reaped first).
  bool noneLeft(std::chrono::milliseconds timeout = TerminalSession::kTimeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      pid_t pid = waitpid(-1, nullptr, WNOHANG);
      if (pid < 0) return true;
      if (pid > 0) {
        left.push_back(pid);
        continue;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The processes reaped on the way: those that outlived the program.
  std::vector<pid_t> left;
};

}  // namespace tastenmeister
