#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "key_report_bytes.h"
#include "terminal_session.h"

namespace tastenmeister {

// Enter on a command row of the form, from row 1.
inline void startMode(TerminalSession& session, int row) {
  std::string moves;
  for (int r = 1; r < row; ++r) moves += keys::kDown;
  session.type(moves);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 6 + row).text == ">"; }))
      << session.screenDump();
  session.type(keys::kEnter);
}

// From the start of the program into "Echtzeitmorsen", its screen drawn.
inline void startLiveKeying(TerminalSession& session) {
  ASSERT_TRUE(session.waitForText("╡ Tastenmeister V3.0 ╞")) << session.screenDump();
  startMode(session, 14);
  // The help line comes last.
  ASSERT_TRUE(session.waitForText("[Esc] = Abbruch", 24)) << session.screenDump();
  ASSERT_TRUE(session.shows("╡ Echtzeitmorsen ╞")) << session.screenDump();
}

// Live keying under a terminal that speaks the kitty protocol, the flags pushed.
inline void startKeyingWithFlags(TerminalSession& session) {
  startLiveKeying(session);
  ASSERT_TRUE(session.waitFor([&] { return session.keyboardFlagDepth(true) == 1; }))
      << "the flags were never pushed";
}

// From the start of the program into "Eigene Zeichen", one letter typed
// there and shown as it sounds.
inline void typeALetterInTheTypingMode(TerminalSession& session) {
  ASSERT_TRUE(session.waitForText("╡ Tastenmeister V3.0 ╞"))
      << session.screenDump() << session.output();
  startMode(session, 11);
  ASSERT_TRUE(session.waitForText("Buchstaben drücken", 6)) << session.screenDump();
  session.type("e");
  ASSERT_TRUE(session.waitFor([&] { return session.cell(6, 7).text == "e"; }))
      << session.screenDump();
}

// How often part occurs in text from from on.
inline size_t occurrences(const std::string& text, const std::string& part, size_t from = 0) {
  size_t count = 0;
  for (size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// After the program has ended: the terminal's modes are as they were before it.
inline void expectTerminalGivenBack(const TerminalSession& session) {
  EXPECT_FALSE(session.alternateScreen()) << session.screenDump();
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(0, session.mouseMode());
  EXPECT_TRUE(session.cookedMode());
  // Each input mode was undone after it was last set: mouse reports and the
  // keyboard protocol's flags, which the Morse key asks for, and bracketed paste.
  for (const auto& [on, off] :
       {std::pair{report_bytes::kMouseButtonsOn, report_bytes::kMouseButtonsOff},
        std::pair{report_bytes::kAnyKeyboardPush, report_bytes::kKeyboardPop},
        std::pair{report_bytes::kBracketedPasteOn, report_bytes::kBracketedPasteOff}}) {
    size_t lastOn = session.output().rfind(on);
    if (lastOn != std::string::npos) {
      EXPECT_NE(std::string::npos, session.output().find(off, lastOn)) << on;
    }
  }
}

// The whole job killed: the program ends by SIGKILL and the guardian gives
// the terminal back.
inline void killJobAndExpectTerminalGivenBack(TerminalSession& session) {
  kill(-session.pid(), SIGKILL);
  ASSERT_EQ(ExitStatus::killedBy(SIGKILL), session.waitForExit());
  ASSERT_TRUE(session.waitFor([&] {
    return !session.alternateScreen() && session.cookedMode() && session.mouseMode() == 0;
  })) << session.screenDump();
  expectTerminalGivenBack(session);
}

// The program refused to start: it ends at once with a non-zero code and a
// message holding says, drawing nothing and making no file.
inline void expectRefusedAtOnce(TerminalSession& session, std::string_view says) {
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(0, status->code);
  EXPECT_NE(std::string::npos, session.output().find(says)) << session.output();
  EXPECT_EQ(std::string::npos, session.output().find('\x1b')) << session.output();
  EXPECT_FALSE(session.readFile("morsinit.txt").has_value());
}

}  // namespace tastenmeister
