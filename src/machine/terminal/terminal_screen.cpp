#include "machine/terminal/terminal_screen.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cwchar>
#include <stdexcept>

#include "machine/terminal/terminal_charset.h"
#include "machine/terminal/terminal_modes.h"
#include "machine/terminal/terminal_text.h"
#include "machine/terminal/terminal_type.h"
#include "machine/terminal/terminal_write.h"
#include "platform/cp437.h"

namespace tastenmeister {

namespace {

// A terminfo string as bytes to send without tputs: its padding ($<2>) left out.
std::string withoutPadding(const std::string& capability) {
  std::string bytes;
  for (size_t i = 0; i < capability.size(); ++i) {
    if (capability.compare(i, 2, "$<") == 0) {
      size_t end = capability.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    bytes += capability[i];
  }
  return bytes;
}

// The cursor shown and the attributes back to normal.
std::string normalRendition() {
  return withoutPadding(terminfoString("cnorm") + terminfoString("sgr0"));
}

// The screen cleared in the normal colours and the cursor at the top left.
std::string clearedScreen() {
  return normalRendition() + withoutPadding(terminfoString("clear"));
}

// The cursor's move to (column, row), counted from 1.
std::string cursorTo(int column, int row) {
  std::string address = terminfoString("cup");
  if (address.empty()) return {};
  return withoutPadding(tiparm(address.c_str(), row - 1, column - 1));
}

// What a CP437 byte shows as in the locale's character set: its own
// character, else the terminal's line-drawing glyph closest to it, else ?.
cchar_t glyphFor(uint8_t cp437, Charset charset) {
  char32_t unicode = cp437ToUnicode(cp437);
  if (charset == Charset::kEightBit) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, static_cast<wchar_t>(unicode), &state) != 1) {
      char letter = lineDrawingFor(unicode);
      if (letter != 0) return *NCURSES_WACS(letter);
      unicode = U'?';
    }
  }
  cchar_t glyph{};
  wchar_t text[2] = {static_cast<wchar_t>(unicode), L'\0'};
  setcchar(&glyph, text, A_NORMAL, 0, nullptr);
  return glyph;
}

}  // namespace

TerminalScreen::TerminalScreen() {
  charset_ = chooseCharset();
  requireInputAndOutputAreTerminals();
  std::string type = chooseTerminalType();
  modes_.emplace();

  screen_ = newterm(type.c_str(), stdout, stdin);
  if (screen_ == nullptr) throw terminalRefusal();
  active_ = true;
  alternateScreen_ = !terminfoString("smcup").empty();
  for (int byte = 0; byte < 256; ++byte) {
    cchar_t glyph = glyphFor(static_cast<uint8_t>(byte), charset_);
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t attributes = A_NORMAL;
    short pair = 0;
    getcchar(&glyph, text, &attributes, &pair, nullptr);
    glyphs_[static_cast<size_t>(byte)] = {text[0], attributes};
  }
  raw();
  noecho();
  nonl();
  modes_->enterRaw();
  def_prog_mode();
  if (has_colors()) {
    start_color();
    use_default_colors();
    colours16_ = COLORS >= 16;
    colours8_ = COLORS >= 8;
  }
  curs_set(1);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  columns_ = COLS;
  rows_ = LINES;
  resized();
  // Without an alternate screen the form is cleared away, as at the end.
  modes_->guard(withoutPadding(terminfoString("rmcup")) + normalRendition(),
                alternateScreen_ ? std::string() : withoutPadding(terminfoString("clear")));
}

TerminalScreen::~TerminalScreen() {
  restore(nullptr);
}

void TerminalScreen::resized() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    if (active_) resizeterm(rows_, columns_);
  }
  wholeScreenStale_ = true;
  noticeShown_ = false;
}

short TerminalScreen::pairFor(int foreground, int background) {
  short& pair = pairs_[static_cast<size_t>(foreground * 16 + background)];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    if (init_pair(nextPair_, static_cast<short>(foreground), static_cast<short>(background)) ==
        OK) {
      pair = nextPair_++;
    }
  }
  return pair;
}

void TerminalScreen::drawNotice() {
  werase(stdscr);
  // Word by word, so that a narrow terminal breaks the lines between words.
  const std::string words =
      textForLocale("Bitte das Terminal auf mindestens 80 x 25 Zeichen vergrößern. Jetzt: ") +
      std::to_string(columns_) + " x " + std::to_string(rows_) +
      textForLocale(" Strg+C beendet das Programm ohne zu speichern.");
  int row = 0;
  int column = 0;
  for (size_t at = words.find_first_not_of(' '); at != std::string::npos;
       at = words.find_first_not_of(' ', at)) {
    const std::string word = words.substr(at, words.find(' ', at) - at);
    at += word.size();
    int width = 0;
    for (unsigned char ch : word) width += charset_ == Charset::kEightBit || (ch & 0xC0) != 0x80;
    if (word == "Jetzt:" || word == "Strg+C" || (column > 0 && column + 1 + width > columns_)) {
      ++row;
      column = 0;
    }
    if (column > 0) ++column;
    mvwaddstr(stdscr, row, column, word.c_str());
    column += width;
  }
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  modes_->redoInputModes();
  noticeShown_ = true;
}

void TerminalScreen::show(const TextScreen& model) {
  if (!active_ || modes_->suspended()) return;
  if (!bigEnough()) {
    if (!noticeShown_) drawNotice();
    return;
  }
  bool everything = wholeScreenStale_ || noticeShown_;
  if (!everything && model.version() == shownVersion_) return;
  if (everything) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell& cell = model.at(column, row);
      Cell& shown = shown_[static_cast<size_t>((row - 1) * TextScreen::kColumns + column - 1)];
      if (!everything && shown == cell) continue;
      shown = cell;
      const Glyph& glyph = glyphs_[cell.glyph];
      int foreground = ansiColour(cell.foreground);
      int background = ansiColour(cell.background);
      attr_t attributes = A_NORMAL;
      short pair = 0;
      if (colours16_) {
        pair = pairFor(foreground, background);
      } else if (colours8_) {
        // Eight colours only: bold stands in for the bright text colours.
        // The terminal's erase commands leave the bold out (the Linux
        // console's cursor then takes the dim colour of its cell): bright
        // cells are marked protected, which this terminal does not show but
        // which keeps ncurses from erasing the blanks among them.
        if (foreground >= 8) attributes |= A_BOLD | A_PROTECT;
        pair = pairFor(foreground & 7, background & 7);
      }
      wchar_t text[2] = {glyph.character, L'\0'};
      cchar_t character;
      setcchar(&character, text, attributes | static_cast<attr_t>(glyph.attributes), pair, nullptr);
      mvwadd_wch(stdscr, row - 1, column - 1, &character);
    }
  }
  wmove(stdscr, model.cursorRow() - 1, model.cursorColumn() - 1);
  wrefresh(stdscr);
  modes_->redoInputModes();
  shownVersion_ = model.version();
  wholeScreenStale_ = false;
  noticeShown_ = false;
}

void TerminalScreen::beep() {
  if (active_) ::beep();
}

void TerminalScreen::setInputModes(std::string_view send, std::string undo, std::string redo) {
  if (active_) modes_->setInputModes(send, std::move(undo), std::move(redo));
}

bool TerminalScreen::useConsoleKeyboard(bool on) {
  if (on && !active_) return false;
  return modes_ && modes_->useConsoleKeyboard(on);
}

void TerminalScreen::leaveScreen(const std::string& after) {
  modes_->undoInputModes();
  curs_set(1);
  std::string normal = normalRendition() + after;
  endwin();
  sendToTerminal(normal);
}

void TerminalScreen::restore(const TextScreen* lastScreen) {
  if (!active_) return;
  modes_->disarm();
  // While the shell owns the terminal (the program was stopped, then ended)
  // its screen and settings are its own: only the program's modes are undone.
  const bool owner = TerminalModes::foreground();
  // A stop in the foreground has left the full screen already (endwin).
  const bool onScreen = isendwin() == FALSE;
  // Without an alternate screen the terminal keeps what is drawn last: the
  // last screen itself, with the cursor where it left it.
  bool drawLastScreen = owner && onScreen && lastScreen != nullptr && !alternateScreen_ &&
                        !modes_->suspended() && bigEnough();
  if (drawLastScreen) show(*lastScreen);
  active_ = false;
  if (onScreen && owner) {
    std::string after;
    if (drawLastScreen) {
      after = cursorTo(lastScreen->cursorColumn(), lastScreen->cursorRow());
    } else if (!alternateScreen_) {
      // The form would stay under what the shell writes next.
      after = clearedScreen();
    }
    leaveScreen(after);
  } else if (onScreen) {
    // Not through endwin, which would set the terminal's modes.
    modes_->undoInputModes();
    sendToTerminal(modes_->screenUndo());
  }
  delscreen(screen_);
  screen_ = nullptr;
  modes_->giveBack();
  modes_->end();
  if (lastScreen != nullptr && !drawLastScreen && owner) {
    sendToTerminal(screenAsAnsiText(*lastScreen));
  }
}

void TerminalScreen::suspend() {
  if (!active_ || modes_->suspended()) return;
  modes_->suspend();
  if (TerminalModes::foreground()) {
    leaveScreen({});
  } else {
    // The shell's screen stays as it is; the next show draws everything.
    modes_->undoInputModes();
  }
  modes_->giveBack();
}

void TerminalScreen::resume() {
  if (!active_) return;
  // The next refresh re-enters full-screen mode after endwin.
  modes_->resume();
  resized();
}

}  // namespace tastenmeister
