/*
 * Holds the console as a row-by-row array of cells, with a cursor and current colours that apply
 * only to cells drawn or blanked later; the cursor never leaves the screen, so write indexes the
 * array unchecked.
 */
#include "platform/text_screen.h"

#include <algorithm>

namespace tastenmeister {

namespace {
// Needs static lifetime because at returns a reference to it.
const Cell kOffScreen{};
}

TextScreen::TextScreen() {
  cells_.fill(Cell{});
}

const Cell& TextScreen::at(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return kOffScreen;
  return cells_[static_cast<size_t>((row - 1) * kColumns + (column - 1))];
}

void TextScreen::gotoXY(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column;
  row_ = row;
  ++version_;
}

void TextScreen::clear() {
  cells_.fill(Cell{' ', foreground_, background_});
  column_ = 1;
  row_ = 1;
  ++version_;
}

void TextScreen::lineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // Each cell moves 80 places towards the front, so a forward copy is right for the overlap; the
  // cursor stays on row 25.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', foreground_, background_});
}

bool TextScreen::write(uint8_t byte) {
  // Counts even a bell or a backspace at column 1, which alter no cell.
  ++version_;
  switch (byte) {
    case 7:
      return true;
    case 8:
      if (column_ > 1) --column_;
      return false;
    case 10:
      lineFeed();
      return false;
    case 13:
      column_ = 1;
      return false;
    default:
      break;
  }
  cells_[static_cast<size_t>((row_ - 1) * kColumns + (column_ - 1))] =
      Cell{byte, foreground_, background_};
  // Wraps at once: a glyph at (80, 25) scrolls and leaves the cursor at (1, 25).
  if (++column_ > kColumns) {
    column_ = 1;
    lineFeed();
  }
  return false;
}

std::string TextScreen::rowBytes(int row) const {
  std::string bytes;
  for (int column = 1; column <= kColumns; ++column) {
    bytes.push_back(static_cast<char>(at(column, row).glyph));
  }
  return bytes;
}

}  // namespace tastenmeister
