#include "machine/terminal/terminal_text.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace tastenmeister {
namespace {

TEST(TerminalText, PcColoursBecomeTheirAnsiColours) {
  // PC: black blue green cyan red magenta brown grey, then the bright ones.
  const int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(kAnsi[pc], ansiColour(pc)) << pc;
}

TEST(TerminalText, TheLastScreenKeepsItsUsedRowsWithTheirColours) {
  TextScreen screen;
  screen.clear();
  screen.gotoXY(1, 2);
  screen.setTextColour(15);
  screen.setBackground(1);
  for (char ch : utf8ToCp437("Ä ╔")) screen.write(static_cast<uint8_t>(ch));
  screen.setBackground(0);
  screen.setTextColour(14);
  screen.gotoXY(3, 4);
  screen.write('x');

  // Rows 1 and 5 to 25 and the black blanks after the text are left out;
  // the blank row between used rows stays.
  EXPECT_EQ(
      "\x1b[97;44mÄ ╔\x1b[0m\r\n"
      "\x1b[0m\r\n"
      "\x1b[37;40m  \x1b[93;40mx\x1b[0m\r\n",
      screenAsAnsiText(screen));
}

TEST(TerminalText, ABlackScreenLeavesNothing) {
  TextScreen screen;
  screen.clear();
  EXPECT_EQ("", screenAsAnsiText(screen));
}

}  // namespace
}  // namespace tastenmeister
