/*
 * Drives the program in a terminal session with key presses and checks what the screen then shows:
 * the form's marker moving with the arrow keys, and a mode entered from the form and left again.
 * The tests wait for the result of one step before typing the next, as the program draws in its
 * own time. Both end with Esc on the form and expect exit status 0.
 */
#include <gtest/gtest.h>

#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";

// The form's marker ">" stands in column 8 beside form row r on screen row 6 + r.
bool markerOn(const TerminalSession& session, int formRow) {
  // All 15 form rows are looked at, screen rows 7 to 21, so a marker left behind on an old row
  // fails the check just as a missing one does.
  for (int row = 7; row <= 21; ++row) {
    bool marker = session.text(8, row, 1) == ">";
    if (marker != (row == 6 + formRow)) return false;
  }
  return session.cell(8, 6 + formRow).foreground == 10;
}

TEST(JourneyInTerminal, TheMarkerFollowsTheArrowKeysAndTheHelpLinesWithIt) {
  TerminalSession session;
  ASSERT_TRUE(session.waitFor([&] { return markerOn(session, 1) && session.shows(kTitle); }))
      << session.screenDump();
  session.type(std::string(keys::kDown) + std::string(keys::kDown));
  ASSERT_TRUE(session.waitFor([&] { return markerOn(session, 3); })) << session.screenDump();
  session.type(keys::kUp);
  ASSERT_TRUE(session.waitFor([&] { return markerOn(session, 2); })) << session.screenDump();
  EXPECT_TRUE(session.waitForText("entsprechen die folgenden Zeitangaben echten", 24))
      << session.screenDump();
  // Up from the first row wraps round to the last.
  session.type(std::string(keys::kUp) + std::string(keys::kUp));
  ASSERT_TRUE(session.waitFor([&] { return markerOn(session, 15); })) << session.screenDump();
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

TEST(JourneyInTerminal, TypingModeShowsTheTypedLetterAndEscReturnsToTheForm) {
  // At speed 100 a step lasts 0 ms, so the Morse code takes no time.
  SessionOptions options;
  options.files = {
      {"morsinit.txt", "C:\\\r\n100\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n"}};
  TerminalSession session(options);
  ASSERT_TRUE(session.waitFor([&] { return markerOn(session, 1); })) << session.screenDump();
  std::string fiveUp;
  // From row 1 the marker wraps to 15, then goes to 14, 13, 12 and 11.
  for (int i = 0; i < 5; ++i) fiveUp += keys::kUp;
  session.type(fiveUp);
  ASSERT_TRUE(session.waitFor([&] { return markerOn(session, 11); })) << session.screenDump();
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitForText("╡ Buchstaben drücken: ([Esc]=Ende) ╞", 6))
      << session.screenDump();

  session.type("e");
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 1) == "e"; }))
      << session.screenDump();
  EXPECT_EQ(14, session.cell(6, 7).foreground);
  EXPECT_EQ(1, session.cell(6, 7).background);

  // Ctrl+G is byte 7, and writing it rings the terminal's bell.
  session.type("\x07");
  EXPECT_TRUE(session.waitFor([&] { return session.bells() == 1; })) << session.bells();

  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitFor([&] {
    // The form comes back with its marker on row 1, not on row 11, where the mode was started.
    return markerOn(session, 1) && !session.shows("Buchstaben drücken");
  })) << session.screenDump();
  EXPECT_TRUE(session.shows(kTitle));
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

}  // namespace
}  // namespace tastenmeister
