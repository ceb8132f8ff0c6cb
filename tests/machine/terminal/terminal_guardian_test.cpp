#include "machine/terminal/terminal_guardian.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "machine/terminal/stop_undo.h"

namespace tastenmeister {
namespace {

volatile sig_atomic_t reportFd = -1;
volatile sig_atomic_t subjectPid = 0;

// The program's handler, which must never run in the guardian: there it
// reports the process it ran in.
void onSignal(int) {
  pid_t self = getpid();
  if (self != subjectPid) (void)!write(reportFd, &self, sizeof self);
}

// A storm of signals at the program's process group while guardians are
// forked: a signal in the window before the child's handlers are reset
// would run the program's handler in the guardian.
TEST(TerminalGuardian, NoHandlerOfTheProgramRunsInTheGuardian) {
  int report[2];
  ASSERT_EQ(0, pipe2(report, O_CLOEXEC | O_NONBLOCK));
  pid_t subject = fork();
  if (subject == 0) {
    setpgid(0, 0);
    subjectPid = getpid();
    reportFd = report[1];
    ::signal(SIGUSR1, onSignal);
    termios modes{};
    for (int i = 0; i < 100; ++i) TerminalGuardian guardian(modes);
    _exit(0);
  }
  setpgid(subject, subject);
  pid_t storm = fork();
  if (storm == 0) {
    while (kill(-subject, SIGUSR1) == 0) {
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(subject, waitpid(subject, &status, 0));
  kill(storm, SIGKILL);
  waitpid(storm, nullptr, 0);
  close(report[1]);
  std::vector<pid_t> phantoms(64);
  ssize_t n = read(report[0], phantoms.data(), phantoms.size() * sizeof(pid_t));
  close(report[0]);
  EXPECT_LE(n, 0) << "the program's handler ran in a guardian";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Where no process can be made, there is no guardian, and its calls do nothing.
TEST(TerminalGuardian, WhereNoProcessCanBeMadeThereIsNone) {
  pid_t child = fork();
  if (child == 0) {
    // The limit counts for every user but root.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    rlimit one{1, 1};
    if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(3);
    termios modes{};
    TerminalGuardian guardian(modes);
    TerminalGuardian::arm(guardian.fd(), "undo");
    TerminalGuardian::givenBack(guardian.fd());
    _exit(guardian.fd() == -1 && guardian.stopUndo() == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(0, WEXITSTATUS(status));
}

// Whichever side undoes the Morse key's modes, they are undone once: the
// guardian only while the program has not taken them back, the program only
// while the guardian has not undone them.
TEST(StopUndo, TheModesAreUndoneOnceWhicheverSideUndoesThem) {
  StopUndo stops;
  std::string sent;
  auto send = [&](const char* bytes, size_t length) { sent.append(bytes, length); };
  EXPECT_FALSE(stops.watched());
  stops.undo(send);
  EXPECT_EQ("", sent);

  stops.watch("off");
  EXPECT_TRUE(stops.watched());
  EXPECT_FALSE(stops.takeBack());  // the program undoes them itself
  stops.undo(send);
  EXPECT_EQ("", sent);

  stops.watch("off");
  stops.undo(send);
  stops.undo(send);
  EXPECT_EQ("off", sent);
  EXPECT_FALSE(stops.watched());
  EXPECT_EQ("off", stops.undoneAtStop());
  EXPECT_TRUE(stops.takeBack());  // the program finds them undone
  stops.forget();
  EXPECT_EQ("", stops.undoneAtStop());
  EXPECT_FALSE(stops.takeBack());

  stops.watch("");
  EXPECT_FALSE(stops.watched());
}

}  // namespace
}  // namespace tastenmeister
