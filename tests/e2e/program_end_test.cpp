/*
 * Ends the program by Esc, by signals, by a runtime error and by the loss of its terminal, and
 * compares the exit status with the one that ending calls for. Depending on the case, the tests
 * also look at what is left on the terminal and at the settings file, whose extra line survives
 * only if nothing was saved. Where a key, signal or hang-up is sent, the title is awaited first,
 * so that it meets a running program.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";
// Centred over the full width: 14 blanks, 52 characters and 14 blanks make 80 columns.
const char kFarewell[] =
    "              Danke, dass Sie mit dem Tastenmeister morsen lernen!              ";

// Ten settings lines and one more that saving the settings would drop.
const char kSettings[] =
    "C:\\\r\n35\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\nnot a setting\r\n";

SessionOptions withSettings(bool ignoreHangup = false) {
  SessionOptions options;
  options.files = {{"morsinit.txt", kSettings}};
  options.ignoreHangup = ignoreHangup;
  return options;
}

TEST(ProgramEndInTerminal, EscLeavesTheFarewellLineOnTheRestoredTerminal) {
  TerminalSession session(withSettings());
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  EXPECT_TRUE(session.alternateScreen());

  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  expectTerminalGivenBack(session);
  EXPECT_FALSE(session.shows(kTitle)) << session.screenDump();
  // If no row holds the word, the loop stops at rows() + 1 and the assertion after it fails with
  // the screen.
  int row = 1;
  while (row <= session.rows() && session.rowText(row).find("Danke") == std::string::npos) ++row;
  ASSERT_LE(row, session.rows()) << session.screenDump();
  EXPECT_EQ(kFarewell, session.rowText(row));
  // Columns 1 and 80 lie in the padding, column 40 in the text, so the colours must reach both
  // edges.
  for (int column : {1, 40, 80}) {
    EXPECT_EQ(15, session.cell(column, row).foreground) << column;
    EXPECT_EQ(1, session.cell(column, row).background) << column;
  }
  EXPECT_NE(kSettings, session.readFile("morsinit.txt"));
}

class EndBySignalInTerminal : public testing::TestWithParam<int> {};

TEST_P(EndBySignalInTerminal, GivesTheTerminalBackAndSavesNothing) {
  TerminalSession session(withSettings());
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  session.signal(GetParam());
  ASSERT_EQ(ExitStatus::killedBy(GetParam()), session.waitForExit());
  expectTerminalGivenBack(session);
  EXPECT_FALSE(session.shows("Danke")) << session.screenDump();
  EXPECT_EQ(kSettings, session.readFile("morsinit.txt"));
}

// Gives test names such as TERM for SIGTERM. The function returns null for a number it does not
// know, so list only real signals.
std::string signalName(const testing::TestParamInfo<int>& signal) {
  return sigabbrev_np(signal.param);
}

// The default action of each of these ends the process; one ignored by default, such as SIGWINCH,
// would not fit this test.
INSTANTIATE_TEST_SUITE_P(Signals, EndBySignalInTerminal,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF),
                         signalName);
// Sent from outside; the handler gives the terminal back, then the signal's
// default action ends the program.
INSTANTIATE_TEST_SUITE_P(Crashes, EndBySignalInTerminal,
                         testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), signalName);

TEST(ProgramEndInTerminal, ASignalEndsEvenALongWait) {
  // Speed 1 makes a step 20 ms: a dot sounds 10 s, then 40 s and 100 s of gaps.
  SessionOptions options;
  // The third, fifth and sixth lines count steps: 500 x 20 ms = 10 s, 2000 x 20 ms = 40 s, 5000 x
  // 20 ms = 100 s.
  options.files = {
      {"morsinit.txt", "C:\\\r\n1\r\n500\r\n150\r\n2000\r\n5000\r\n250\r\n350\r\n450\r\n900\r\n"}};
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  std::string fiveUp;
  for (int i = 0; i < 5; ++i) fiveUp += keys::kUp;
  // Up from the first row goes round to the last: 15, 14, 13, 12, 11, where the typing mode
  // starts.
  session.type(fiveUp);
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitForText("Buchstaben drücken")) << session.screenDump();
  session.type("e");
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 1) == "e"; }))
      << session.screenDump();
  session.signal(SIGTERM);
  ASSERT_EQ(ExitStatus::killedBy(SIGTERM), session.waitForExit());
  expectTerminalGivenBack(session);
}

TEST(ProgramEndInTerminal, ARuntimeErrorIsReportedOnTheRestoredTerminal) {
  // A folder where the settings file should be: it can be neither read nor made.
  SessionOptions options;
  options.folders = {"morsinit.txt"};
  TerminalSession session(options);
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status.has_value());
  expectTerminalGivenBack(session);
  // The number in the message must equal the exit status, whatever the error is; the last check
  // rules out 0.
  std::string message = "Runtime error " + std::to_string(status->code) + " at loadSettings.";
  EXPECT_TRUE(session.shows(message)) << message << "\n" << session.screenDump();
  EXPECT_GT(status->code, 0);
}

// With SIGHUP ignored (nohup) the lost terminal still ends the program as a
// hang-up would: exit status 129, nothing saved.
TEST(ProgramEndInTerminal, TheEndOfTheInputEndsAsAHangUpWithoutSaving) {
  TerminalSession session(withSettings(true));
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  session.hangUp();
  // 129 is 128 plus 1, the number of SIGHUP, as a shell reports a death by that signal.
  ASSERT_EQ(ExitStatus::exited(129), session.waitForExit());
  EXPECT_EQ(kSettings, session.readFile("morsinit.txt"));
}

}  // namespace
}  // namespace tastenmeister
