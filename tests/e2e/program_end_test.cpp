#include <gtest/gtest.h>

#include <csignal>

#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";
const char kFarewell[] =
    "              Danke, dass Sie mit dem Tastenmeister morsen lernen!              ";

void expectTerminalGivenBack(const TerminalSession& session) {
  EXPECT_FALSE(session.alternateScreen()) << session.screenDump();
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(0, session.mouseMode());
  // Mouse reporting was switched off after it was switched on.
  EXPECT_GT(session.output().rfind("\x1b[?1000l"), session.output().rfind("\x1b[?1000h"));
  EXPECT_NE(std::string::npos, session.output().rfind("\x1b[?1000h"));
}

TEST(ProgramEnd, EscLeavesTheFarewellLineOnTheRestoredTerminal) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  EXPECT_TRUE(session.alternateScreen());
  EXPECT_NE(0, session.mouseMode());

  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  expectTerminalGivenBack(session);
  EXPECT_FALSE(session.shows(kTitle)) << session.screenDump();
  int row = 1;
  while (row <= session.rows() && session.rowText(row).find("Danke") == std::string::npos) ++row;
  ASSERT_LE(row, session.rows()) << session.screenDump();
  EXPECT_EQ(kFarewell, session.rowText(row));
  for (int column : {1, 40, 80}) {
    EXPECT_EQ(15, session.cell(column, row).foreground) << column;
    EXPECT_EQ(1, session.cell(column, row).background) << column;
  }
}

class EndBySignal : public testing::TestWithParam<int> {};

TEST_P(EndBySignal, GivesTheTerminalBackAndSavesNothing) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  session.signal(GetParam());
  ASSERT_EQ(ExitStatus::killedBy(GetParam()), session.waitForExit());
  expectTerminalGivenBack(session);
  EXPECT_FALSE(session.shows("Danke")) << session.screenDump();
  EXPECT_FALSE(session.readFile("morsinit.txt").has_value());
}

std::string signalName(const testing::TestParamInfo<int>& signal) {
  return sigabbrev_np(signal.param);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndBySignal, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         signalName);

TEST(ProgramEnd, TheEndOfTheInputEndsQuietlyWithoutSaving) {
  SessionOptions options;
  options.ignoreHangup = true;
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  session.hangUp();
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  EXPECT_FALSE(session.readFile("morsinit.txt").has_value());
}

}  // namespace
}  // namespace tastenmeister
