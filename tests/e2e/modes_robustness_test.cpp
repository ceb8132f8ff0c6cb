/*
 * Runs the program in a terminal session, starts a mode from the form and disturbs it, by SIGTERM
 * or by shrinking the window. The table pairs the form row that starts a mode with the text
 * expected on screen row 6 once it runs. Signal and resize are sent only after that text shows, as
 * they could otherwise hit the form instead of the mode.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";

struct ModeCase {
  const char* name;
  int row;
  const char* title;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failure would print raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalInAMode : public testing::TestWithParam<ModeCase> {};

// Each mode waits in its own way (a key, a tone, the polling of the Morse
// key); a signal ends every one of them with the terminal given back.
TEST_P(SignalInAMode, EndsTheProgramWithTheTerminalGivenBack) {
  SessionOptions options;
  options.files = {{"test.txt", ""}};
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  startMode(session, GetParam().row);
  ASSERT_TRUE(session.waitForText(GetParam().title, 6)) << session.screenDump();
  session.signal(SIGTERM);
  ASSERT_EQ(ExitStatus::killedBy(SIGTERM), session.waitForExit());
  expectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Modes, SignalInAMode,
                         testing::Values(ModeCase{"Typing", 11, "Buchstaben drücken"},
                                         ModeCase{"Receive", 12, "LEER = nächstes Zeichen"},
                                         ModeCase{"LiveKeying", 14, "Echtzeitmorsen"},
                                         ModeCase{"Exam", 15, "Prüfung: Fortschritt"}),
                         [](const testing::TestParamInfo<ModeCase>& c) { return c.param.name; });

TEST(ModeInASmallTerminal, KeysTypedWhileTooSmallAreKeptAndTheModeIsRedrawn) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  startMode(session, 12);
  ASSERT_TRUE(session.waitForText("LEER = nächstes Zeichen", 6)) << session.screenDump();
  session.resize(60, 20);
  ASSERT_TRUE(session.waitForText("80 x 25")) << session.screenDump();
  session.type("- ");  // T, typed while the notice shows
  session.resize(80, 25);
  // The redraw may come in several writes, so its parts are awaited together: the kept T, the
  // mode's title and the heading.
  ASSERT_TRUE(session.waitFor([&] {
    return session.cell(6, 7).text == "T" && session.shows("LEER = nächstes Zeichen") &&
           session.shows(kTitle);
  })) << session.screenDump();
  // The first Esc leads back to the form, the second ends the program.
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

}  // namespace
}  // namespace tastenmeister
