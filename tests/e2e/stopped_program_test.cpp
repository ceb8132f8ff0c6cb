// A program stopped from outside (a process monitor, kill -STOP, a shell's
// job control): continues that come right behind stops, and ending signals
// sent while it is stopped and the shell holds the terminal.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "terminal_session.h"

namespace tastenmeister {
namespace {

using Clock = std::chrono::steady_clock;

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
