#include "machine/terminal/emergency_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tastenmeister {
namespace {

void restoreFromHandler(int) {
  emergencyRestore();
}

// One round in this process, which must be a child of its own: handlers on
// two threads give the terminal back at once, as a stream of signals comes
// in, while this thread re-arms with undo bytes of two kinds. Returns 0
// when the undo went out once and whole (as armed once, never a mix), 1
// when it went out twice, torn or not at all.
int raceOnce() {
  int out[2];
  if (pipe2(out, O_NONBLOCK) != 0) return 2;
  dup2(out[1], STDOUT_FILENO);
  int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  struct sigaction action = {};
  action.sa_handler = restoreFromHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);

  const std::string kLong(600, 'a');
  const std::string kShort(200, 'b');
  const termios modes{};
  armEmergencyRestore(modes, kLong);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  auto raiser = [&] {
    ready.fetch_add(1);
    while (!go.load()) {
    }
    // Raised on this thread, so that the handler runs here.
    for (int i = 0; i < 50; ++i) raise(SIGUSR1);
  };
  std::thread first(raiser);
  std::thread second(raiser);
  while (ready.load() < 2) {
  }
  go.store(true);
  for (int i = 0; i < 2000; ++i) armEmergencyRestore(modes, i % 2 == 0 ? kShort : kLong);
  first.join();
  second.join();
  // Should every signal have come while the undo was being rewritten, one
  // more restores now.
  raise(SIGUSR1);

  std::string written;
  char bytes[4096];
  for (ssize_t n; (n = read(out[0], bytes, sizeof bytes)) > 0;) {
    written.append(bytes, static_cast<size_t>(n));
  }
  return written == kLong || written == kShort ? 0 : 1;
}

TEST(EmergencyRestore, HandlersOnSeveralThreadsRestoreOnceAndWholeWhileTheProgramRearms) {
  for (int round = 0; round < 20; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(raceOnce());
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
    ASSERT_EQ(0, WEXITSTATUS(status)) << "round " << round << ": twice, torn or a race";
  }
}

}  // namespace
}  // namespace tastenmeister
