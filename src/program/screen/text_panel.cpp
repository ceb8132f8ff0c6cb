/*
 * Manages the working area shared by the modes: a cursor that wraps within the frame, the screen
 * each mode starts from, and messages over the help rows. The panel cursor is separate from the
 * screen cursor, so whatever moves the latter must be followed by a gotoXY back.
 */
#include "program/screen/text_panel.h"

#include <string>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "program/screen/screen_ops.h"

namespace tastenmeister {

void panelAdvance(Platform& platform, TextPanel& panel) {
  bool endOfRow = panel.x == 75;
  ++panel.x;
  if (endOfRow) {
    panel.x = 6;
    bool lastRow = panel.y == 22;
    ++panel.y;
    // Leaving the last cell (75, 22) clears the panel at once, not when the next character
    // arrives.
    if (lastRow) {
      clearRect(platform, 6, 7, 75, 22);
      panel = TextPanel{};
    }
  }
  platform.gotoXY(panel.x, panel.y);
}

void panelWriteRepeated(Platform& platform, TextPanel& panel, uint8_t byte, uint64_t count) {
  constexpr uint64_t kCells = 70 * 16;
  // Cells are numbered from 0 row by row: (6, 8) is cell 70.
  const auto at = static_cast<uint64_t>((panel.y - 7) * 70 + (panel.x - 6));
  if (at + count >= kCells) {
    // Each time the panel is full it is cleared: only what comes after the last time stays.
    clearRect(platform, 6, 7, 75, 22);
    panel = TextPanel{};
    platform.gotoXY(panel.x, panel.y);
    // From cell 1100, 30 bytes reach 1130, so the last 10 remain. An exact fill leaves 0, an empty
    // panel, just as panelAdvance would.
    count = (at + count) % kCells;
  }
  for (; count > 0; --count) {
    platform.gotoXY(panel.x, panel.y);
    platform.write(byte);
    panelAdvance(platform, panel);
  }
}

void drawModeScreen(Platform& platform, TextPanel& panel, std::string_view title,
                    std::string_view help) {
  // The help rows go first because the frame's bottom edge lies on row 23 and would be wiped by a
  // later clearing; the title likewise has to follow the frame it overwrites.
  clearRect(platform, 3, 23, 78, 24);
  drawFrame(platform, 5, 6, 76, 23, 15);
  drawCentered(platform, 6, 15, title);
  clearRect(platform, 6, 7, 75, 22);
  drawCentered(platform, 24, 11, help);
  panel = TextPanel{};
  platform.setTextColour(14);
}

void showFileUnusable(Platform& platform, Platform::FileCheck check, std::string_view notFound) {
  static const std::string tooMany = utf8ToCp437("Zu viele offene Dateien !");
  showMessageUntilEnter(platform,
                        check == Platform::FileCheck::kNoDescriptorFree ? tooMany : notFound);
}

void showMessageUntilEnter(Platform& platform, std::string_view message) {
  clearRect(platform, 3, 23, 78, 24);
  drawCentered(platform, 23, 12, message);
  while (platform.readKey() != key::kEnter) {
  }
}

}  // namespace tastenmeister
