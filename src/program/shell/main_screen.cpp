/*
 * Paints the fixed part of the main screen: background, frame, headings and the column of
 * explanations. It clears the screen, so it has to run before drawForm on each pass of the main
 * loop.
 */
#include "program/shell/main_screen.h"

#include <string>

#include "platform/cp437.h"
#include "program/screen/screen_ops.h"
#include "program/shell/main_form_rows.h"

namespace tastenmeister {

namespace {

constexpr int kExplanationColumn = 38;

}  // namespace

void drawMainScreen(Platform& platform) {
  platform.setBackground(1);
  platform.clearScreen();
  drawFrame(platform, 2, 1, 79, 25, 15);
  drawCentered(platform, 1, 15, utf8ToCp437("╡ Tastenmeister V3.0 ╞"));
  drawCentered(platform, 2, 14, "Orbix - Programme");
  platform.gotoXY(4, 4);
  platform.setTextColour(11);
  platform.write("Eingabe der Morse-Parameter: (Ende mit [Esc]!)");
  platform.setTextColour(15);
  int row = kMainFormTopRow;
  // Rows with an empty explanation still use up a line, which keeps the later ones beside their
  // fields.
  for (const RowDefinition& definition : mainFormRows()) {
    platform.gotoXY(kExplanationColumn, row++);
    platform.write(utf8ToCp437(definition.explanation));
  }
}

}  // namespace tastenmeister
