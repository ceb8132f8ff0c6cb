#include <gtest/gtest.h>

#include <string>

#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";

// Speed 96: 1 ms a step, so "SOS" plays in about a second and a half.
const char kFastSettings[] =
    "sos.txt\r\n96\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";

// Moves the marker from row 1 down to the given form row.
void goToRow(TerminalSession& session, int row) {
  for (int r = 1; r < row; ++r) session.type(keys::kDown);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 6 + row).text == ">"; }))
      << session.screenDump();
}

TEST(ModesInTerminal, KeyboardReceiveShowsTheLetterOfATypedCode) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  goToRow(session, 12);
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitForText("LEER = nächstes Zeichen", 6)) << session.screenDump();
  session.type(".- ");
  ASSERT_TRUE(session.waitFor([&] { return session.cell(6, 7).text == "A"; }))
      << session.screenDump();
  EXPECT_EQ(14, session.cell(6, 7).foreground);
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

TEST(ModesInTerminal, FilePlaybackShowsTheFileAndReturnsAtItsEnd) {
  SessionOptions options;
  options.files = {{"morsinit.txt", kFastSettings}, {"sos.txt", "SOS"}};
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  goToRow(session, 13);
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitForText("╡ Vorlesen: sos.txt ╞", 6)) << session.screenDump();
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 3) == "SOS"; }))
      << session.screenDump();
  // The mode ends by itself after the last byte; the form is back on row 1.
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 7).text == ">"; }))
      << session.screenDump();
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

TEST(ModesInTerminal, AMissingFileIsReportedUntilEnter) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  goToRow(session, 13);
  session.type(keys::kEnter);  // "Datei:" still names "C:\", which is no file here
  ASSERT_TRUE(session.waitForText("Datei nicht gefunden !", 23)) << session.screenDump();
  EXPECT_EQ(12, session.cell(30, 23).foreground);
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 7).text == ">"; }))
      << session.screenDump();
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

}  // namespace
}  // namespace tastenmeister
