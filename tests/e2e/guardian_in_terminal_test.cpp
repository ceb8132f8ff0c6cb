// The guardian, the process that gives the terminal back when the program
// cannot: the program never depends on it, nothing of it outlives the
// program, it undoes the Morse key's modes at a stop no handler sees, and it
// leaves alone what belongs to the shell.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "key_report_bytes.h"
#include "orphans.h"
#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

using report_bytes::kAnyKeyboardPush;
using report_bytes::kKeyboardPop;
using std::chrono::milliseconds;

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";
const char kModeTitle[] = "╡ Echtzeitmorsen ╞";
// Ten settings lines and one more that saving the settings drops.
const char kSettings[] =
    "C:\\\r\n35\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\nnot a setting\r\n";

// The program's one child, its guardian; 0 when none shows up.
pid_t guardianOf(TerminalSession& session) {
  std::vector<pid_t> children;
  session.waitFor([&] {
    children = session.children();
    return !children.empty();
  });
  return children.size() == 1 ? children[0] : 0;
}

// A line of /proc/PID/status or the name in /proc/PID/comm.
std::string procEntry(pid_t pid, const std::string& file, const std::string& key = "") {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (key.empty() || line.rfind(key, 0) == 0) return line;
  }
  return {};
}

// Waits until the guardian looks at the program's state, as it does a few
// times a second while the Morse key's modes are set: a stop in the instant
// between the program's setting them and its telling the guardian is left
// to the shell.
void waitUntilWatched(TerminalSession& session, pid_t guardian) {
  auto wakeUps = [&] {
    std::string line = procEntry(guardian, "status", "voluntary_ctxt_switches:");
    return line.empty() ? 0L : std::stol(line.substr(line.find(':') + 1));
  };
  const long before = wakeUps();
  ASSERT_TRUE(session.waitFor([&] { return wakeUps() >= before + 2; }))
      << "the guardian does not look at the program";
}

void leaveKeyingAndProgram(TerminalSession& session) {
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitFor([&] {
    return !session.shows(kModeTitle) && session.shows("Eingabe der Morse-Parameter");
  })) << session.screenDump();
  session.type(keys::kEsc);
}

// Each push of the keyboard flags in all the program and its guardian sent has its one pop.
void expectFlagsBalanced(const TerminalSession& session) {
  EXPECT_EQ(occurrences(session.output(), kAnyKeyboardPush),
            occurrences(session.output(), kKeyboardPop));
  EXPECT_EQ(0, session.keyboardFlagDepth(true));
  EXPECT_EQ(0, session.keyboardFlagDepth(false));
}

// Killed or stopped, the guardian takes nothing with it: the program goes
// on, saves at its end, and leaves no process behind. It has a name of its
// own, so that a kill by the program's name spares it, and sleeps while the
// form waits.
TEST(GuardianInTerminal, AGuardianKilledOrStoppedChangesNothingAndOutlivesNothing) {
  for (int signal : {SIGKILL, SIGSTOP}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    Orphans orphans;
    SessionOptions options;
    options.files = {{"morsinit.txt", kSettings}};
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
    pid_t guardian = guardianOf(session);
    ASSERT_NE(0, guardian);
    EXPECT_EQ("tastenm-wache", procEntry(guardian, "comm"));
    std::string switches = procEntry(guardian, "status", "voluntary_ctxt_switches");
    session.waitFor([] { return false; }, milliseconds(1000));
    EXPECT_EQ(switches, procEntry(guardian, "status", "voluntary_ctxt_switches"))
        << "the guardian wakes while the form waits";

    kill(guardian, signal);
    // The Morse key's modes are the guardian's business too.
    startLiveKeying(session);
    leaveKeyingAndProgram(session);
    ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
    expectTerminalGivenBack(session);
    EXPECT_NE(kSettings, session.readFile("morsinit.txt")) << "nothing saved";
    EXPECT_TRUE(orphans.noneLeft()) << "the guardian outlived the program";
  }
}

// A guardian stopped when the program is killed is continued by the
// program's death, gives the terminal back and goes.
TEST(GuardianInTerminal, AGuardianStoppedWhenTheProgramIsKilledStillGivesTheTerminalBack) {
  Orphans orphans;
  SessionOptions options;
  options.asJob = true;
  TerminalSession session(options);
  startLiveKeying(session);
  pid_t guardian = guardianOf(session);
  ASSERT_NE(0, guardian);
  kill(guardian, SIGSTOP);
  ASSERT_NO_FATAL_FAILURE(killJobAndExpectTerminalGivenBack(session));
  EXPECT_TRUE(orphans.noneLeft()) << "the guardian outlived the program";
}

// SIGSTOP, to the program or to its whole job, is seen by the guardian,
// which gives the Morse key's modes back; the continue sets them again and
// redraws. A death while stopped does not undo them a second time.
TEST(GuardianInTerminal, ASigstopGivesTheMorseKeysModesBackAndTheContinueSetsThemAgain) {
  for (auto [toJob, ending] :
       {std::pair{false, SIGKILL}, std::pair{true, SIGKILL}, std::pair{false, SIGTERM}}) {
    SCOPED_TRACE(std::string(toJob ? "to the job, " : "to the program, ") + sigabbrev_np(ending));
    SessionOptions options;
    options.asJob = true;
    options.answersKeyboardQuery = true;
    TerminalSession session(options);
    startKeyingWithFlags(session);
    const pid_t guardian = guardianOf(session);
    const pid_t target = toJob ? -session.pid() : session.pid();
    for (int round = 0; round < 2; ++round) {
      waitUntilWatched(session, guardian);
      kill(target, SIGSTOP);
      ASSERT_TRUE(session.waitUntilStopped());
      ASSERT_TRUE(session.waitFor([&] {
        return session.keyboardFlagDepth(true) == 0 && session.mouseMode() == 0;
      })) << "the stopped program left its modes to the shell";
      EXPECT_TRUE(session.stopped());
      if (round == 1) break;
      size_t before = session.output().size();
      kill(target, SIGCONT);
      ASSERT_TRUE(session.waitFor([&] {
        return session.keyboardFlagDepth(true) == 1 && session.mouseMode() != 0 &&
               occurrences(session.output(), kModeTitle, before) == 1 &&
               session.shows("[Esc] = Abbruch");
      })) << session.screenDump();
    }
    // Killed, the guardian ends it; ended while stopped, the program's own
    // restore does, neither undoing again what the guardian undid at the stop.
    kill(-session.pid(), ending);
    if (ending != SIGKILL) kill(-session.pid(), SIGCONT);
    ASSERT_EQ(ExitStatus::killedBy(ending), session.waitForExit());
    ASSERT_TRUE(session.waitFor([&] { return !session.alternateScreen() && session.cookedMode(); }))
        << session.screenDump();
    expectTerminalGivenBack(session);
    expectFlagsBalanced(session);
  }
}

// Under a shell that takes the terminal when its job stops: the shell's
// settings, its typed-ahead input and its screen stay as it made them, when
// the program is continued behind its back (it waits stopped again until
// it is brought to the foreground), and when it ends while the shell has
// the terminal: killed (the guardian gives back) or by SIGTERM and a
// continue (the program itself).
TEST(GuardianInTerminal, WhileTheShellOwnsTheTerminalOnlyTheProgramsModesAreUndone) {
  struct Case {
    const char* term;
    int ending;
  };
  for (const Case& c : {Case{"xterm-256color", SIGKILL}, Case{"linux", SIGKILL},
                        Case{"xterm-256color", SIGTERM}, Case{"linux", SIGTERM}}) {
    const char* term = c.term;
    SCOPED_TRACE(std::string(term) + " " + sigabbrev_np(c.ending));
    const bool kitty = std::string(term) != "linux";
    Orphans orphans;
    SessionOptions options;
    options.underShell = true;
    options.answersKeyboardQuery = kitty;
    options.environment = {{"TERM", term}};
    TerminalSession session(options);
    if (kitty) {
      startKeyingWithFlags(session);
    } else {
      startLiveKeying(session);
    }
    const pid_t guardian = guardianOf(session);
    auto stopForTheShell = [&] {
      waitUntilWatched(session, guardian);
      size_t before = session.output().size();
      session.signal(SIGSTOP);
      ASSERT_TRUE(session.waitFor([&] {
        return session.output().find(kShellSaysStopped, before) != std::string::npos &&
               session.shellMode() && session.mouseMode() == 0 &&
               session.keyboardFlagDepth(true) == 0;
      })) << session.screenDump();
    };
    stopForTheShell();

    // kill -CONT while the shell owns the terminal.
    size_t before = session.output().size();
    session.signal(SIGCONT);
    ASSERT_TRUE(session.waitFor([&] {
      return session.output().find(kShellSaysStopped, before) != std::string::npos;
    })) << "continued behind the shell's back, the program does not wait for it";
    EXPECT_TRUE(session.shellMode());
    EXPECT_TRUE(session.stopped());

    // fg
    before = session.output().size();
    session.bringToForeground();
    ASSERT_TRUE(session.waitFor([&] {
      return occurrences(session.output(), kModeTitle, before) >= 1 && !session.shellMode() &&
             session.shows("[Esc] = Abbruch") && session.mouseMode() != 0 &&
             session.keyboardFlagDepth(true) == (kitty ? 1 : 0);
    })) << session.screenDump();

    stopForTheShell();
    session.type("ls");
    ASSERT_TRUE(session.waitFor([&] { return session.pendingInput() > 0; }));
    if (c.ending == SIGKILL) {
      kill(-session.pid(), SIGKILL);
    } else {
      session.signal(c.ending);
      session.signal(SIGCONT);
    }
    ASSERT_EQ(ExitStatus::killedBy(c.ending), session.waitForExit());
    // Once the guardian has gone, all it wrote has come.
    EXPECT_TRUE(orphans.noneLeft());
    session.waitForExit();
    EXPECT_TRUE(session.shellMode());
    EXPECT_EQ(2u, session.pendingInput());
    EXPECT_FALSE(session.alternateScreen());
    EXPECT_EQ(0, session.mouseMode());
    EXPECT_TRUE(session.cursorVisible());
    expectFlagsBalanced(session);
    // Without an alternate screen the shell's last words stay where it wrote them.
    if (!kitty) {
      EXPECT_TRUE(session.shows(kShellSaysStopped)) << session.screenDump();
    }
  }
}

}  // namespace
}  // namespace tastenmeister
