/*
 * Draws the basic text-mode shapes. Each routine moves the screen cursor, and the first two also
 * leave their colour set, so callers must set both again before writing on.
 */
#include "program/screen/screen_ops.h"

namespace tastenmeister {

void drawCentered(Platform& platform, int row, int colour, std::string_view text) {
  // Ten characters start at 41 - 5 = 36 and eleven do too, as the half is truncated.
  platform.gotoXY(41 - static_cast<int>(text.size() / 2), row);
  platform.setTextColour(colour);
  platform.write(text);
}

void drawFrame(Platform& platform, int x1, int y1, int x2, int y2, int colour) {
  platform.setTextColour(colour);
  auto put = [&](int x, int y, uint8_t glyph) {
    platform.gotoXY(x, y);
    platform.write(glyph);
  };
  put(x1, y1, 201);
  put(x2, y2, 188);
  put(x1, y2, 200);
  put(x2, y1, 187);
  // The corners are already drawn, so the edges stop one cell short of them.
  for (int x = x1 + 1; x <= x2 - 1; ++x) {
    put(x, y1, 205);
    put(x, y2, 205);
  }
  for (int y = y1 + 1; y <= y2 - 1; ++y) {
    put(x1, y, 186);
    put(x2, y, 186);
  }
}

void clearRect(Platform& platform, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y) {
    platform.gotoXY(x1, y);
    for (int x = x1; x <= x2; ++x) platform.write(uint8_t{' '});
  }
}

}  // namespace tastenmeister
