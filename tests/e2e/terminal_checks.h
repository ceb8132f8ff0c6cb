#pragma once

#include <gtest/gtest.h>

#include "terminal_session.h"

namespace tastenmeister {

// After the program has ended: the terminal's modes are as they were before it.
inline void expectTerminalGivenBack(const TerminalSession& session) {
  EXPECT_FALSE(session.alternateScreen()) << session.screenDump();
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(0, session.mouseMode());
  EXPECT_TRUE(session.cookedMode());
  // Mouse reporting was switched off after it was switched on.
  EXPECT_GT(session.output().rfind("\x1b[?1000l"), session.output().rfind("\x1b[?1000h"));
  EXPECT_NE(std::string::npos, session.output().rfind("\x1b[?1000h"));
}

}  // namespace tastenmeister
