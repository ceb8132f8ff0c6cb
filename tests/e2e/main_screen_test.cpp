/*
 * Compares the terminal's cells with a table of expected texts and colours, on terminals that are
 * large enough, larger or at first too small. mainScreenMismatch gathers the differences as text
 * and expectMainScreen waits until there are none, so a screen still being drawn is no failure.
 * The tests with a small terminal wait for the notice before they enlarge it, so the redraw starts
 * from there.
 */
#include <gtest/gtest.h>

#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";
const char kNotice[] = "Bitte das Terminal auf mindestens 80 x 25 Zeichen vergrößern.";

// Column and row count from 1. The text may hold only characters one column wide, since each
// character is compared with one cell.
struct Expected {
  int column;
  int row;
  const char* text;
  int foreground;
};

// What the main screen shows around the form, with its colours on blue.
const Expected kMainScreen[] = {
    {2, 1, "╔══", 15},
    {30, 1, kTitle, 15},
    {78, 1, "═╗", 15},
    {33, 2, "Orbix - Programme", 14},
    {4, 4, "Eingabe der Morse-Parameter: (Ende mit [Esc]!)", 11},
    {38, 8, "5 = lahm, 50 = normal, 80 = Superfunker", 15},
    {38, 17, "Morst die gedrückten Tasten", 15},
    {38, 18, "Übersetzt andersherum", 15},
    {2, 13, "║", 15},
    {79, 13, "║", 15},
    {2, 25, "╚═", 15},
    {78, 25, "═╝", 15},
};

// What differs from the main screen, or "" when it is all there.
std::string mainScreenMismatch(const TerminalSession& session) {
  std::string mismatch;
  for (const Expected& e : kMainScreen) {
    std::string text = e.text;
    int length = 0;
    // Counts characters, not bytes, by passing over UTF-8 continuation bytes (10xxxxxx): "╔══" has
    // 9 bytes but a length of 3.
    for (unsigned char ch : text) length += (ch & 0xC0) != 0x80;
    std::string shown = session.text(e.column, e.row, length);
    if (shown != text) mismatch += "\"" + shown + "\" instead of \"" + text + "\"\n";
    for (int i = 0; i < length; ++i) {
      ScreenCell cell = session.cell(e.column + i, e.row);
      if (cell.foreground != e.foreground || cell.background != 1) {
        mismatch += "colours " + std::to_string(cell.foreground) + " on " +
                    std::to_string(cell.background) + " at (" + std::to_string(e.column + i) +
                    ", " + std::to_string(e.row) + ")\n";
      }
    }
  }
  for (int row : {3, 12, 24}) {
    if (session.cell(1, row).background != 1 || session.cell(80, row).background != 1) {
      mismatch += "no blue outside the frame on row " + std::to_string(row) + "\n";
    }
  }
  return mismatch;
}

void expectMainScreen(TerminalSession& session) {
  // On failure the mismatch is worked out afresh for the message, so it tells of the screen after
  // the wait.
  EXPECT_TRUE(session.waitFor([&] { return mainScreenMismatch(session).empty(); }))
      << mainScreenMismatch(session) << session.screenDump();
}

TEST(MainScreenInTerminal, ShowsFrameTitleAndHeadingInTheirColours) {
  TerminalSession session;
  expectMainScreen(session);
}

TEST(MainScreenInTerminal, ALargerTerminalShowsTheScreenAtItsTopLeft) {
  TerminalSession session(100, 30);
  expectMainScreen(session);
  // Column 81 is the first past the program's 80; it must stay blank and not take on the blue.
  EXPECT_EQ(" ", session.text(81, 1, 1));
  EXPECT_EQ(0, session.cell(81, 1).background);
}

TEST(MainScreenInTerminal, ATooSmallTerminalAsksToBeEnlargedAndKeepsTheKeys) {
  TerminalSession session(70, 20);
  ASSERT_TRUE(session.waitForText(kNotice)) << session.screenDump();
  EXPECT_FALSE(session.shows(kTitle));
  // Three keys in two pieces, while the program can show nothing.
  session.type(std::string(keys::kDown) + std::string(keys::kDown));
  session.type(keys::kDown);
  session.resize(80, 25);
  expectMainScreen(session);
  // The marker stands on the fourth form row: all three keys came through.
  EXPECT_TRUE(session.waitFor([&] { return session.text(8, 10, 1) == ">"; }))
      << session.screenDump();
  // Rows 7 to 9 are where the marker started and passed through; row 11 is where one key too many
  // would put it.
  for (int row : {7, 8, 9, 11}) EXPECT_EQ(" ", session.text(8, row, 1)) << row;
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

TEST(MainScreenInTerminal, IsRedrawnWholeAfterTheTerminalWasTooSmall) {
  TerminalSession session;
  expectMainScreen(session);
  // One column too few is enough to bring the notice, and the 30 rows do not make up for it.
  session.resize(79, 30);
  ASSERT_TRUE(session.waitForText(kNotice)) << session.screenDump();
  session.resize(80, 25);
  expectMainScreen(session);
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

}  // namespace
}  // namespace tastenmeister
