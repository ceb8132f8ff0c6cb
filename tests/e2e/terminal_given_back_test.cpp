// The terminal given back whole however the program ends, SIGKILL
// included, and nothing of the program left running after it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "orphans.h"
#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

using std::chrono::milliseconds;

const char kModeTitle[] = "Echtzeitmorsen";
const char kSettings[] = "C:\\\r\n35\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";

TEST(GivenBackInTerminal, EveryPushOfTheKeyboardFlagsHasItsOnePopAndOneContinueRedrawsOnce) {
  struct Sequence {
    const char* what;
    std::vector<int> signals;
  };
  const Sequence kSequences[] = {
      {"stop, continue", {SIGTSTP, SIGCONT}},
      {"a continue alone", {SIGCONT}},
      {"stop, continue, continue", {SIGTSTP, SIGCONT, SIGCONT}},
      {"stop, resize, continue", {SIGTSTP, SIGWINCH, SIGCONT}},
      {"SIGSTOP, continue", {SIGSTOP, SIGCONT}},
      {"resize, stop, continue", {SIGWINCH, SIGTSTP, SIGCONT}},
  };
  SessionOptions options;
  options.asJob = true;
  options.answersKeyboardQuery = true;
  TerminalSession session(options);
  startKeyingWithFlags(session);
  for (const Sequence& sequence : kSequences) {
    SCOPED_TRACE(sequence.what);
    size_t before = session.output().size();
    // Each continue draws the screen once, as does a resize while running;
    // one while stopped is drawn with the continue.
    size_t redraws = 0;
    bool stopped = false;
    for (int signal : sequence.signals) {
      session.signal(signal);
      if (signal == SIGTSTP || signal == SIGSTOP) {
        ASSERT_TRUE(session.waitUntilStopped());
        stopped = true;
        continue;
      }
      if (signal == SIGCONT) {
        ASSERT_TRUE(session.waitUntilStopped(false));
        stopped = false;
      }
      if (stopped) continue;
      ++redraws;
      ASSERT_TRUE(session.waitFor([&] {
        return occurrences(session.output(), kModeTitle, before) >= redraws &&
               session.keyboardFlagDepth(true) == 1 && session.shows("[Esc] = Abbruch");
      })) << session.screenDump();
    }
    // Whatever else would come, comes now.
    session.waitFor([] { return false; }, milliseconds(300));
    EXPECT_EQ(redraws, occurrences(session.output(), kModeTitle, before));
    EXPECT_EQ(1, session.keyboardFlagDepth(true));
    EXPECT_EQ(0, session.keyboardFlagDepth(false));
    EXPECT_TRUE(session.alternateScreen());
    EXPECT_NE(0, session.mouseMode());
  }
  session.signal(SIGTERM);
  ASSERT_EQ(ExitStatus::killedBy(SIGTERM), session.waitForExit());
  expectTerminalGivenBack(session);
  EXPECT_EQ(0, session.keyboardFlagDepth(true));
  EXPECT_EQ(0, session.keyboardFlagDepth(false));
}

// No handler runs on SIGKILL: the guardian gives the terminal back, the keys
// typed for the program discarded, and goes too. The kill goes to the whole
// process group, as a shell's kill %1 would; the guardian is not in it.
TEST(GivenBackInTerminal, AfterSigkillTheGuardianGivesTheTerminalBackAndGoes) {
  Orphans orphans;
  SessionOptions options;
  options.asJob = true;
  options.answersKeyboardQuery = true;
  TerminalSession session(options);
  startKeyingWithFlags(session);
  // Typed while the program cannot read: a Ctrl key's release in flight.
  session.signal(SIGSTOP);
  ASSERT_TRUE(session.waitUntilStopped());
  session.type(keys::ctrl(false, keys::Action::kRelease));
  ASSERT_TRUE(session.waitFor([&] { return session.pendingInput() > 0; }));
  ASSERT_NO_FATAL_FAILURE(killJobAndExpectTerminalGivenBack(session));
  EXPECT_EQ(0, session.keyboardFlagDepth(true));
  EXPECT_EQ(0, session.keyboardFlagDepth(false));
  EXPECT_EQ(0u, session.pendingInput());
  // Bracketed paste, where it was set, is off again.
  size_t pasteOn = session.output().rfind("\x1b[?2004h");
  if (pasteOn != std::string::npos) {
    EXPECT_NE(std::string::npos, session.output().find("\x1b[?2004l", pasteOn));
  }
  EXPECT_TRUE(orphans.noneLeft());
}

// The guardian writes nothing while the program lives, nothing after the
// program gave the terminal back itself, and exits with it.
TEST(GivenBackInTerminal, NoProcessOutlivesTheProgramAndNothingFollowsItsEnd) {
  struct Way {
    const char* what;
    int signal;  // 0: Esc, twice
    ExitStatus status;
  };
  for (const Way& way : {Way{"Esc", 0, ExitStatus::exited(0)},
                         Way{"SIGTERM", SIGTERM, ExitStatus::killedBy(SIGTERM)},
                         Way{"SIGSEGV", SIGSEGV, ExitStatus::killedBy(SIGSEGV)},
                         Way{"SIGHUP", SIGHUP, ExitStatus::killedBy(SIGHUP)}}) {
    SCOPED_TRACE(way.what);
    Orphans orphans;
    SessionOptions options;
    options.answersKeyboardQuery = true;
    TerminalSession session(options);
    startKeyingWithFlags(session);
    if (way.signal == 0) {
      session.type(keys::kEsc);
      ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
      session.type(keys::kEsc);
    } else {
      session.signal(way.signal);
    }
    ASSERT_EQ(way.status, session.waitForExit());
    size_t atEnd = session.output().size();
    EXPECT_TRUE(orphans.noneLeft(milliseconds(1000))) << "still running after 1 s";
    EXPECT_EQ(atEnd, session.output().size()) << session.output().substr(atEnd);
    expectTerminalGivenBack(session);
    EXPECT_EQ(0, session.keyboardFlagDepth(true));
    EXPECT_EQ(0, session.keyboardFlagDepth(false));
  }
}

// A key typed for the program and not yet read does not reach the shell.
TEST(GivenBackInTerminal, PendingInputIsDiscardedWhenTheTerminalIsGivenBack) {
  TerminalSession session;
  startLiveKeying(session);
  session.signal(SIGSTOP);
  ASSERT_TRUE(session.waitUntilStopped());
  session.type(keys::mouse(0, false, 40, 12));
  ASSERT_TRUE(session.waitFor([&] { return session.pendingInput() > 0; }));
  // The end waits for the continue, which finds it before the input.
  session.signal(SIGTERM);
  session.signal(SIGCONT);
  ASSERT_EQ(ExitStatus::killedBy(SIGTERM), session.waitForExit());
  expectTerminalGivenBack(session);
  EXPECT_EQ(0u, session.pendingInput());
}

// Without an alternate screen the terminal keeps what was drawn: after an
// ending signal the form is cleared away and the shell goes on at the top.
TEST(GivenBackInTerminal, AnEndingSignalClearsTheFormWhereThereIsNoAlternateScreen) {
  for (const char* term : {"linux", "vt100"}) {
    SCOPED_TRACE(term);
    SessionOptions options;
    options.environment = {{"TERM", term}};
    options.files = {{"morsinit.txt", kSettings}};
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForText("Ungültige Zeichen werden übersprungen.", 24))
        << session.screenDump();
    session.signal(SIGTERM);
    ASSERT_EQ(ExitStatus::killedBy(SIGTERM), session.waitForExit());
    expectTerminalGivenBack(session);
    for (int row = 1; row <= session.rows(); ++row) {
      EXPECT_EQ(std::string(80, ' '), session.rowText(row)) << session.screenDump();
    }
    EXPECT_EQ(1, session.cursorColumn());
    EXPECT_EQ(1, session.cursorRow());
    EXPECT_EQ(kSettings, session.readFile("morsinit.txt"));
  }
}

// With DISPLAY naming a real X server and no session bus, the libraries
// would start a D-Bus daemon that outlives the program.
TEST(GivenBackInTerminal, NoDbusDaemonIsStartedWhereThereIsNoSessionBus) {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/dbus-launch", X_OK) != 0) {
    GTEST_SKIP() << "needs Xvfb and dbus-launch (xvfb, dbus-x11)";
  }
  Orphans orphans;
  // A display of its own, the number chosen by the server.
  int displayPipe[2];
  ASSERT_EQ(0, pipe(displayPipe));
  pid_t server = fork();
  if (server == 0) {
    close(displayPipe[0]);
    std::string fd = std::to_string(displayPipe[1]);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
          "640x480x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(displayPipe[1]);
  std::string display;
  char ch;
  while (read(displayPipe[0], &ch, 1) == 1 && ch != '\n') display += ch;
  close(displayPipe[0]);
  ASSERT_FALSE(display.empty());
  {
    SessionOptions options;
    options.environment = {{"DISPLAY", ":" + display}};
    TerminalSession session(options);
    // The sound and the joystick (SDL) are started with the mode.
    startLiveKeying(session);
    session.waitFor([] { return false; }, milliseconds(500));
    session.type(keys::kEsc);
    ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
    session.type(keys::kEsc);
    ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  EXPECT_TRUE(orphans.noneLeft(milliseconds(2000)));
  for (pid_t pid : orphans.left) ADD_FAILURE() << "process " << pid << " outlived the program";
}

}  // namespace
}  // namespace tastenmeister
