// A program stopped from outside (a process monitor, kill -STOP, a shell's
// job control): continues that come right behind stops, and ending signals
// sent while it is stopped and the shell holds the terminal.
#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "key_report_bytes.h"
#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

using Clock = std::chrono::steady_clock;

// A stopped program that is sent an ending signal ends by it once it is
// continued, even in the background, where the shell has taken the
// terminal: it undoes the modes it set itself and leaves the shell's own
// (its terminal settings, its line on the screen) as they are.
TEST(StoppedProgram, AnEndingSignalEndsItAtTheContinueAndLeavesTheShellsTerminalAlone) {
  struct Case {
    const char* what;
    int stop;
    int ending;
    const char* term;
  };
  const Case kCases[] = {
      {"SIGSTOP, SIGTERM", SIGSTOP, SIGTERM, "xterm-256color"},
      {"SIGTSTP, SIGINT", SIGTSTP, SIGINT, "xterm-256color"},
      {"SIGSTOP, SIGHUP, no alternate screen", SIGSTOP, SIGHUP, "linux"},
      {"SIGTSTP, SIGQUIT, no alternate screen", SIGTSTP, SIGQUIT, "linux"},
      // These two give the terminal back from the signal handler.
      {"SIGSTOP, SIGSEGV", SIGSTOP, SIGSEGV, "xterm-256color"},
      {"SIGSTOP, SIGABRT, no alternate screen", SIGSTOP, SIGABRT, "linux"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SessionOptions options;
    options.asJob = true;
    options.shellTakesTerminalAtStop = true;
    options.answersKeyboardQuery = true;
    options.environment = {{"TERM", c.term}};
    TerminalSession session(options);
    startLiveKeying(session);
    // The keyboard protocol's flags pushed: the terminal's answer to its query has been read.
    ASSERT_TRUE(session.waitFor([&] {
      return session.keyboardFlagDepth(true) + session.keyboardFlagDepth(false) == 1;
    })) << "the flags were never pushed";

    session.signal(c.stop);
    ASSERT_TRUE(session.waitFor([&] {
      return session.stopped() && session.programInBackground() && session.shows("Angehalten");
    })) << session.screenDump();
    // Typed for the shell, which has not read it yet.
    session.type("ls");
    ASSERT_TRUE(session.waitFor([&] { return session.pendingInput() == 2; }));
    session.signal(c.ending);
    session.signal(SIGCONT);
    ASSERT_EQ(ExitStatus::killedBy(c.ending), session.waitForExit()) << session.screenDump();

    EXPECT_FALSE(session.alternateScreen());
    EXPECT_EQ(0, session.mouseMode());
    EXPECT_EQ(0, session.keyboardFlagDepth(true));
    EXPECT_EQ(0, session.keyboardFlagDepth(false));
    const std::string& output = session.output();
    EXPECT_NE(std::string::npos, output.find(report_bytes::kBracketedPasteOff,
                                             output.rfind(report_bytes::kBracketedPasteOn)));
    std::optional<termios> modes = session.terminalModes();
    ASSERT_TRUE(modes.has_value());
    EXPECT_EQ(kShellErase, modes->c_cc[VERASE]) << "the shell's terminal settings were replaced";
    EXPECT_EQ(2u, session.pendingInput()) << "what was typed for the shell was discarded";
    // The shell's line stays where the program's screen was never the alternate one.
    if (std::string(c.term) == "linux" || c.stop == SIGTSTP) {
      EXPECT_TRUE(session.shows("Angehalten")) << session.screenDump();
    }
  }
}

// Stops and continues close together, as a process monitor sends them:
// whatever the gap, the continue ends the stop and the program draws its
// screen again.
TEST(StoppedProgram, AContinueRightBehindAStopIsNeverLost) {
  SessionOptions options;
  options.asJob = true;
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText("╡ Tastenmeister V3.0 ╞")) << session.screenDump();
  for (int i = 0; i < 120; ++i) {
    const auto gap = std::chrono::microseconds(i * 37 % 400);
    SCOPED_TRACE(std::to_string(gap.count()) + " µs");
    const size_t before = session.output().size();
    session.signal(SIGTSTP);
    for (const auto until = Clock::now() + gap; Clock::now() < until;) {
    }
    session.signal(SIGCONT);
    ASSERT_TRUE(session.waitFor(
        [&] {
          return session.output().find("Tastenmeister V3.0", before) != std::string::npos &&
                 !session.stopped();
        },
        std::chrono::seconds(5)))
        << (session.stopped() ? "stopped for good" : "not drawn again");
  }
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

}  // namespace
}  // namespace tastenmeister
