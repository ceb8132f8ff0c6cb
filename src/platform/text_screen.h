#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tastenmeister {

// One character cell of the PC text console: a CP437 byte and its colours.
struct Cell {
  uint8_t glyph = ' ';
  uint8_t foreground = 7;
  uint8_t background = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The 80 x 25 PC text console as data. The real terminal and the tests both
// look at this model, so what a test checks is what the terminal is sent.
class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TextScreen();

  // Cell at (column, row), both 1-based; out of range gives a blank cell.
  const Cell& at(int column, int row) const;
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  int textColour() const { return foreground_; }
  int background() const { return background_; }

  // Ignored when the position lies off the screen.
  void gotoXY(int column, int row);
  void setTextColour(int colour) { foreground_ = static_cast<uint8_t>(colour & 15); }
  void setBackground(int colour) { background_ = static_cast<uint8_t>(colour & 15); }
  // Every cell a space in the current background; cursor to (1, 1).
  void clear();
  // Writes one byte as the console does: 7 is a bell (returns true, nothing
  // drawn), 8 steps back unless at column 1, 10 moves down, 13 to column 1;
  // any other byte draws its glyph. Past column 80 the cursor wraps, and
  // moving below row 25 scrolls the screen up.
  bool write(uint8_t byte);

  // The glyph bytes of one row, 80 of them, for tests and diagnostics.
  std::string rowBytes(int row) const;
  // Counts every change, so a renderer can tell whether it must redraw.
  uint64_t version() const { return version_; }

 private:
  void lineFeed();

  std::array<Cell, kColumns * kRows> cells_;
  int column_ = 1;
  int row_ = 1;
  uint8_t foreground_ = 7;
  uint8_t background_ = 0;
  uint64_t version_ = 0;
};

}  // namespace tastenmeister
