#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "terminal_session.h"

namespace tastenmeister {
namespace {

using std::chrono::milliseconds;

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";

// Presses and lets go of the left mouse button in real time: the decoder
// measures what it gets with the clock. Lengths in ms.
void key(TerminalSession& session, int signal, int pause) {
  session.type(keys::mouse(0, true, 40, 12));
  std::this_thread::sleep_for(milliseconds(signal));
  session.type(keys::mouse(0, false, 40, 12));
  std::this_thread::sleep_for(milliseconds(pause));
}

// A letter as dots of 100 ms and dashes of 300 ms, elements 100 ms apart.
void keyLetter(TerminalSession& session, const std::string& code, int letterPause) {
  for (size_t i = 0; i < code.size(); ++i) {
    key(session, code[i] == '.' ? 100 : 300, i + 1 < code.size() ? 100 : letterPause);
  }
}

TEST(LiveKeyingInTerminal, MouseKeyingIsDecodedAndTranscribed) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  for (int r = 1; r < 14; ++r) session.type(keys::kDown);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 20).text == ">"; }));
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitForText("╡ Echtzeitmorsen ╞", 6)) << session.screenDump();
  // "l" opens the transcript and is the first of the ten calibration signals,
  // a dot of almost no length in front of the first S, which makes it an H.
  session.type("l");
  keyLetter(session, "...", 300);
  keyLetter(session, "---", 300);
  keyLetter(session, "...", 300);
  keyLetter(session, ".", 700);
  keyLetter(session, "..", 300);  // I
  session.type("l");              // ends the pending I and the transcript
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 6) == "HOSE I"; }))
      << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());

  std::string log = session.readFile("morse.log").value_or("");
  EXPECT_EQ(0u, log.find("***********   Sitzung am ")) << log;
  EXPECT_NE(std::string::npos, log.find(" Uhr   ***********\r\nHOSE I*****   Ende der Sitzung am "))
      << log;
  EXPECT_TRUE(log.ends_with(" Uhr   *****\r\n")) << log;
}

}  // namespace
}  // namespace tastenmeister
