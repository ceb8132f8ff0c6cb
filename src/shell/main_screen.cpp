/*
 * Paints the fixed surroundings of the form straight onto the platform and keeps no state, so it
 * can be called again whenever a mode has overwritten the screen.
 */
#include "shell/main_screen.h"

#include <string>

#include "platform/cp437.h"
#include "screen/screen_ops.h"

namespace tastenmeister {

namespace {

// The row is an absolute screen row, the form row plus 6: 8 is the speed, form row 2. Moving the
// form means changing these numbers too.
struct Explanation {
  int row;
  const char* text;
};

const Explanation kExplanations[] = {
    {8, "5 = lahm, 50 = normal, 80 = Superfunker"},
    {9, "in Hundertstelsekunden"},
    {10, "in Hundertstelsekunden"},
    {11, "in Hundertstelsekunden"},
    {12, "in Hundertstelsekunden"},
    {13, "in Hundertstelsekunden"},
    {14, "in Hundertstelsekunden"},
    {15, "in Hundertstelsekunden"},
    {16, "in Hz"},
    {17, "Morst die gedrückten Tasten"},
    {18, "Übersetzt andersherum"},
    {19, "Morst eine Datei, Pfeile zum Springen"},
    {20, "Morsen mit dem Joystick"},
    {21, "Prüft deine Morsefähigkeiten"},
};

}  // namespace

void drawMainScreen(Platform& platform) {
  // Set before the clear, which fills the screen with it.
  platform.setBackground(1);
  platform.clearScreen();
  drawFrame(platform, 2, 1, 79, 25, 15);
  // Drawn after the frame, because it replaces part of the top edge.
  drawCentered(platform, 1, 15, utf8ToCp437("╡ Tastenmeister V3.0 ╞"));
  drawCentered(platform, 2, 14, "Orbix - Programme");
  platform.gotoXY(4, 4);
  platform.setTextColour(11);
  platform.write("Eingabe der Morse-Parameter: (Ende mit [Esc]!)");
  platform.setTextColour(15);
  for (const Explanation& line : kExplanations) {
    platform.gotoXY(38, line.row);
    platform.write(utf8ToCp437(line.text));
  }
}

}  // namespace tastenmeister
