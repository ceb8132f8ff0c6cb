#pragma once

#include <string_view>

#include "platform/platform.h"

namespace tastenmeister {

// The write cursor of the modes' working area, columns 6-75, rows 7-22.
struct TextPanel {
  int x = 6;
  int y = 7;
};

// Moves the panel cursor one cell on, wrapping at column 75 and clearing the
// panel when it is full, then places the screen cursor there.
void panelAdvance(Platform& platform, TextPanel& panel);

// Writes byte count times, each at the panel cursor and followed by
// panelAdvance, as a loop would, but in no more steps than the panel has
// cells. For a byte that shows a glyph (not 7, 8, 10 or 13).
void panelWriteRepeated(Platform& platform, TextPanel& panel, uint8_t byte, uint64_t count);

// The frame, title, empty panel and help line that every mode draws; leaves
// the panel cursor at (6, 7) and the text colour at 14.
void drawModeScreen(Platform& platform, TextPanel& panel, std::string_view title,
                    std::string_view help);

// A message over the main screen's help rows: row 23, colour 12, centred;
// returns once Enter is pressed, every other key passed over.
void showMessageUntilEnter(Platform& platform, std::string_view message);

// showMessageUntilEnter for a file that a mode cannot use: notFound, or,
// where no file could be opened at all, that too many files are open.
void showFileUnusable(Platform& platform, Platform::FileCheck check, std::string_view notFound);

}  // namespace tastenmeister
