/*
 * Draws the main screen once on a simulated platform and reads it back cell by cell or as runs of
 * text. No key is sent, so the drawing alone is checked. Two argument orders meet here: at takes
 * the column before the row, cellsText the row before the first and last column.
 */
#include "program/shell/main_screen.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

TEST(MainScreen, FrameTitlesHeadingAndExplanationsOnBlue) {
  SimPlatform platform;
  drawMainScreen(platform);
  const TextScreen& s = platform.screen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(1, s.at(column, row).background);
  }
  EXPECT_EQ(201, s.at(2, 1).glyph);
  EXPECT_EQ(187, s.at(79, 1).glyph);
  EXPECT_EQ(200, s.at(2, 25).glyph);
  EXPECT_EQ(188, s.at(79, 25).glyph);
  EXPECT_EQ(186, s.at(2, 13).glyph);
  EXPECT_EQ(205, s.at(40, 25).glyph);
  EXPECT_EQ(' ', s.at(1, 1).glyph);
  EXPECT_EQ("═╡ Tastenmeister V3.0 ╞═", cellsText(s, 1, 29, 52));
  EXPECT_EQ(15, s.at(30, 1).foreground);
  EXPECT_EQ("Orbix - Programme", cellsText(s, 2, 33, 49));
  EXPECT_EQ(14, s.at(33, 2).foreground);
  EXPECT_EQ("Eingabe der Morse-Parameter: (Ende mit [Esc]!)", cellsText(s, 4, 4, 49));
  EXPECT_EQ(11, s.at(4, 4).foreground);

  const struct {
    int row;
    const char* text;
  } explanations[] = {{8, "5 = lahm, 50 = normal, 80 = Superfunker"},
                      {9, "in Hundertstelsekunden"},
                      {15, "in Hundertstelsekunden"},
                      {16, "in Hz"},
                      {17, "Morst die gedrückten Tasten"},
                      {18, "Übersetzt andersherum"},
                      {19, "Morst eine Datei, Pfeile zum Springen"},
                      {20, "Morsen mit dem Joystick"},
                      {21, "Prüft deine Morsefähigkeiten"}};
  for (const auto& e : explanations) {
    std::string text = e.text;
    // The last column comes from the CP437 length, one byte a cell; in UTF-8 an umlaut has two
    // bytes and the range would run too far. "in Hz" ends at 37 + 5 = 42.
    EXPECT_EQ(text, cellsText(s, e.row, 38, 37 + static_cast<int>(utf8ToCp437(text).size())));
    EXPECT_EQ(15, s.at(38, e.row).foreground);
    // A blank before the text shows that it starts exactly at column 38.
    EXPECT_EQ(' ', s.at(37, e.row).glyph);
  }
}

}  // namespace
}  // namespace tastenmeister
