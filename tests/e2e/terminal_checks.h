#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "terminal_session.h"

namespace tastenmeister {

// After the program has ended: the terminal's modes are as they were before it.
inline void expectTerminalGivenBack(const TerminalSession& session) {
  EXPECT_FALSE(session.alternateScreen()) << session.screenDump();
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(0, session.mouseMode());
  EXPECT_TRUE(session.cookedMode());
  // Each mode the Morse key asks for was undone after it was last set:
  // mouse reports, and the keyboard protocol's flags.
  for (auto [on, off] : {std::pair{"\x1b[?1000h", "\x1b[?1000l"}, std::pair{"\x1b[>", "\x1b[<u"}}) {
    size_t lastOn = session.output().rfind(on);
    if (lastOn != std::string::npos) {
      EXPECT_NE(std::string::npos, session.output().find(off, lastOn)) << on;
    }
  }
}

}  // namespace tastenmeister
