/*
 * Renders the screen model as coloured text by trimming its blank edges, then passing the
 * remaining cells one by one through the colour mapping and the CP437 conversion.
 */
#include "machine/terminal/terminal_text.h"

#include "platform/cp437.h"

namespace tastenmeister {

namespace {

// The text colour is ignored, since a blank shows none of it.
bool blank(const Cell& cell) {
  return (cell.glyph == ' ' || cell.glyph == 0) && cell.background == 0;
}

// Columns up to the last one that is not a black blank.
int usedColumns(const TextScreen& screen, int row) {
  int used = TextScreen::kColumns;
  while (used > 0 && blank(screen.at(used, row))) --used;
  return used;
}

std::string colourCodes(const Cell& cell) {
  int foreground = ansiColour(cell.foreground);
  int background = ansiColour(cell.background);
  // 90-97 and 100-107 are the bright colours; they do not make the text bold.
  int fg = foreground < 8 ? 30 + foreground : 90 + foreground - 8;
  int bg = background < 8 ? 40 + background : 100 + background - 8;
  return "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

}  // namespace

int ansiColour(int pc) {
  static constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  pc &= 15;
  // PC 9: 9 & 7 is 1, which maps to 4, and the kept bit 8 makes 12, which colourCodes writes as 94
  // for text.
  return kBase[pc & 7] + (pc & 8);
}

std::string screenAsAnsiText(const TextScreen& screen) {
  int first = 1;
  int last = TextScreen::kRows;
  while (first <= last && usedColumns(screen, first) == 0) ++first;
  while (last >= first && usedColumns(screen, last) == 0) --last;

  std::string text;
  // On an all-blank screen first has passed last, so the text stays empty.
  for (int row = first; row <= last; ++row) {
    // Empty for each row, because the reset ending the row before dropped its colours.
    std::string shownColours;
    for (int column = 1, used = usedColumns(screen, row); column <= used; ++column) {
      const Cell& cell = screen.at(column, row);
      std::string colours = colourCodes(cell);
      if (colours != shownColours) {
        text += colours;
        shownColours = colours;
      }
      appendUtf8(text, cp437ToUnicode(cell.glyph));
    }
    text += "\x1b[0m\r\n";
  }
  return text;
}

}  // namespace tastenmeister
