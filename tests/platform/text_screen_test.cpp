/*
 * Checks the 80 by 25 text screen and the CP437 conversions. Writes go through the cursor, which
 * counts from 1, and leave cells holding a glyph and the current colours. The conversion tests
 * cover single bytes, whole texts and malformed UTF-8.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace tastenmeister {
namespace {

TEST(TextScreen, WritesWrapAtTheRightEdgeAndScrollAtTheBottom) {
  TextScreen screen;
  screen.setBackground(1);
  screen.setTextColour(14);
  // Writing in column 80 moves the cursor on to column 1 of row 25 at once.
  screen.gotoXY(80, 24);
  screen.write('A');
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ(25, screen.cursorRow());
  EXPECT_EQ((Cell{'A', 14, 1}), screen.at(80, 24));
  screen.gotoXY(80, 25);
  screen.write('B');  // wraps below the last row: everything moves up one row
  EXPECT_EQ(25, screen.cursorRow());
  EXPECT_EQ('A', screen.at(80, 23).glyph);
  EXPECT_EQ('B', screen.at(80, 24).glyph);
  // The row scrolled in is blank but carries the current colours, 14 on 1.
  EXPECT_EQ((Cell{' ', 14, 1}), screen.at(1, 25));
}

TEST(TextScreen, ControlBytesMoveTheCursorWithoutGlyphs) {
  TextScreen screen;
  screen.gotoXY(1, 5);
  // The result tells whether the bell is due: false here, true for byte 7 below.
  EXPECT_FALSE(screen.write(8));  // backspace at column 1 stays
  EXPECT_EQ(1, screen.cursorColumn());
  screen.write('x');
  screen.write(8);
  EXPECT_EQ(1, screen.cursorColumn());
  // Backspace moves back from column 2 without erasing the 'x'.
  EXPECT_EQ('x', screen.at(1, 5).glyph);
  screen.gotoXY(10, 5);
  screen.write(10);
  EXPECT_EQ(10, screen.cursorColumn());
  EXPECT_EQ(6, screen.cursorRow());
  screen.write(13);
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_TRUE(screen.write(7));
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ(' ', screen.at(1, 6).glyph);
  screen.write(27);  // any other control byte shows its picture
  EXPECT_EQ(27, screen.at(1, 6).glyph);
}

TEST(TextScreen, ClearFillsWithTheBackgroundAndIgnoresOffScreenMoves) {
  TextScreen screen;
  screen.setBackground(1);
  screen.gotoXY(5, 5);
  screen.clear();
  EXPECT_EQ(1, screen.at(80, 25).background);
  EXPECT_EQ(1, screen.cursorColumn());
  // A move with one coordinate out of range is dropped whole: the valid 3 is not applied either.
  screen.gotoXY(81, 3);
  screen.gotoXY(0, 3);
  screen.gotoXY(3, 26);
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ(1, screen.cursorRow());
}

TEST(Cp437, GlyphsAndTheirWayBack) {
  EXPECT_EQ(U'ü', cp437ToUnicode(129));
  EXPECT_EQ(U'ß', cp437ToUnicode(225));
  EXPECT_EQ(U'╔', cp437ToUnicode(201));
  EXPECT_EQ(U'╡', cp437ToUnicode(181));
  EXPECT_EQ(U'☺', cp437ToUnicode(1));
  EXPECT_EQ(U'⌂', cp437ToUnicode(127));
  EXPECT_EQ(U' ', cp437ToUnicode(0));
  // Byte 0 is left out because it reads as a space, which goes back to 32.
  for (int b = 1; b < 256; ++b) {
    // Bytes 32 to 127 go in as their own code points; the others go through their glyph, as 1 does
    // through ☺.
    auto back = unicodeToCp437(b < 128 && b >= 32 ? char32_t(b) : cp437ToUnicode(uint8_t(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(b, *back);
  }
  EXPECT_EQ(10, unicodeToCp437(U'\n'));
  EXPECT_FALSE(unicodeToCp437(U'€').has_value());
}

TEST(Cp437, ConvertsWholeTexts) {
  EXPECT_EQ("\x8e\x94\x81\xe1", utf8ToCp437("Äöüß"));
  EXPECT_EQ("ab", utf8ToCp437("a€b"));  // no CP437 form: left out
  // The literal is split because the hex escape would otherwise take in the 'b'.
  EXPECT_EQ("ab", utf8ToCp437("a\xc3"
                              "b"));  // broken UTF-8: left out
  EXPECT_EQ("Übung.txt", cp437ToUtf8("\x9a"
                                     "bung.txt"));
  EXPECT_FALSE(decodeUtf8("\xc0\x80").has_value());      // overlong
  EXPECT_FALSE(decodeUtf8("\xed\xa0\x80").has_value());  // surrogate
  EXPECT_EQ(3, decodeUtf8("\xe2\x82\xac").value().length);
}

}  // namespace
}  // namespace tastenmeister
