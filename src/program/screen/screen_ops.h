#pragma once

#include <string_view>

#include "platform/platform.h"

namespace tastenmeister {

// Writes text in colour so that it starts at column 41 - (length div 2).
void drawCentered(Platform& platform, int row, int colour, std::string_view text);

// A double-line frame in colour: corners first, then the edges.
void drawFrame(Platform& platform, int x1, int y1, int x2, int y2, int colour);

// A space in every cell of the rectangle, row by row, in the current colours.
void clearRect(Platform& platform, int x1, int y1, int x2, int y2);

}  // namespace tastenmeister
