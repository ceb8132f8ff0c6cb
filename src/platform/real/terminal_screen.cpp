/*
 * Shows the text screen model on the terminal through ncurses and hands the terminal back for a
 * stop or at the end. The constructor saves the terminal's modes, switches to raw input and arms
 * the emergency restore. After that, show sends the cells that differ from shown_, and resized
 * marks the whole screen stale. A suspend undoes the input modes and leaves the full screen;
 * resume only prepares the return, which the next refresh completes. Escape sequences for the
 * input modes go out through writeAll, past ncurses, so their order relative to refreshes and
 * endwin matters.
 */
#include "platform/real/terminal_screen.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/real/emergency_restore.h"
#include "platform/real/terminal_text.h"

namespace tastenmeister {

namespace {

// Sends bytes to the terminal; one that takes nothing for a second is given up on.
void writeAll(const std::string& bytes) {
  // Bytes still buffered in stdio would otherwise come out after those written directly below.
  std::fflush(stdout);
  size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // Any progress starts the count again; ten failures in a row, with up to nine waits of 100
      // ms between them, end the attempt.
      stalls = 0;
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN) && ++stalls < 10) {
      pollfd room{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&room, 1, 100);
    } else {
      return;  // the terminal has gone or reads nothing
    }
  }
}

// The glyphs need a UTF-8 locale: the user's when it is one, else C.UTF-8.
void ensureUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// tigetstr gives null for an absent capability and -1 for a name that is no string capability;
// both become empty, so results can be joined unchecked. Needs the entry that newterm loads.
std::string terminfoString(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// A terminfo string as bytes to send without tputs: its padding ($<2>) left out.
std::string withoutPadding(const std::string& capability) {
  std::string bytes;
  for (size_t i = 0; i < capability.size(); ++i) {
    if (capability.compare(i, 2, "$<") == 0) {
      size_t end = capability.find('>', i);
      if (end != std::string::npos) {
        // The loop's ++i then steps past the '>': "ab$<2>c" becomes "abc". A "$<" that is never
        // closed is kept as text.
        i = end;
        continue;
      }
    }
    bytes += capability[i];
  }
  return bytes;
}

}  // namespace

TerminalScreen::TerminalScreen() {
  // Must come before newterm, as ncurses goes by the locale in force when it starts.
  ensureUtf8Locale();
  // Read before ncurses and the raw mode below change anything; suspend and restore put these
  // back.
  haveSavedModes_ = tcgetattr(STDIN_FILENO, &savedModes_) == 0;

  screen_ = newterm(nullptr, stdout, stdin);
  // Without a usable TERM, xterm's conventions are the likeliest to work.
  if (screen_ == nullptr) screen_ = newterm("xterm", stdout, stdin);
  if (screen_ == nullptr) {
    throw std::runtime_error("Das Terminal lässt sich nicht ansteuern (TERM prüfen).");
  }
  active_ = true;
  raw();
  noecho();
  nonl();
  // Every byte as typed: no CR to LF, no flow control, no stripping.
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    // Makes these the modes ncurses returns to when a refresh follows endwin.
    def_prog_mode();
    rawModes_ = modes;
    haveRawModes_ = true;
  }
  if (has_colors()) {
    start_color();
    use_default_colors();
    colours16_ = COLORS >= 16;
    colours8_ = COLORS >= 8;
  }
  curs_set(1);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // The fallback for when the size query in resized fails or reports zero.
  columns_ = COLS;
  rows_ = LINES;
  resized();
  // Has to be set before armEmergency, whose undo bytes include it.
  leaveFullScreen_ = withoutPadding(terminfoString("rmcup"));
  armEmergency();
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
  // Set even when the size is the same, since resume relies on it for a full redraw. Clearing
  // noticeShown_ lets the notice appear again with the new size.
  wholeScreenStale_ = true;
  noticeShown_ = false;
}

// Colour pairs are created on first use and remembered under foreground * 16 + background, so 7 on
// 4 is entry 116. Zero marks an entry without a pair; it is also what the caller gets, meaning the
// default colours, when ncurses has no pair left or init_pair fails.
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
  std::istringstream words("Bitte das Terminal auf mindestens 80 x 25 Zeichen vergrößern. Jetzt: " +
                           std::to_string(columns_) + " x " + std::to_string(rows_));
  std::string word;
  int row = 0;
  int column = 0;
  while (words >> word) {
    int width = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes: "vergrößern." has 13
    // bytes but width 11.
    for (unsigned char ch : word) width += (ch & 0xC0) != 0x80;
    // The 1 is the space before the word. At 20 columns, "Bitte das Terminal" ends at 18, and 18 +
    // 1 + 3 for "auf" exceeds 20, so "auf" starts a new row.
    if (word == "Jetzt:" || (column > 0 && column + 1 + width > columns_)) {
      ++row;
      column = 0;
    }
    if (column > 0) ++column;
    mvwaddstr(stdscr, row, column, word.c_str());
    column += width;
  }
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  redoInputModes();
  noticeShown_ = true;
}

void TerminalScreen::show(const TextScreen& model) {
  if (!active_) return;
  if (!bigEnough()) {
    if (!noticeShown_) drawNotice();
    return;
  }
  bool everything = wholeScreenStale_ || noticeShown_;
  if (!everything && model.version() == shownVersion_) return;
  if (everything) {
    werase(stdscr);
    // Makes the next refresh repaint the whole terminal instead of trusting what ncurses believes
    // is there.
    clearok(curscr, TRUE);
  }
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell& cell = model.at(column, row);
      // Model positions count from 1, so row 2, column 1 is index 80.
      Cell& shown = shown_[static_cast<size_t>((row - 1) * TextScreen::kColumns + column - 1)];
      if (!everything && shown == cell) continue;
      shown = cell;
      int foreground = ansiColour(cell.foreground);
      int background = ansiColour(cell.background);
      attr_t attributes = A_NORMAL;
      short pair = 0;
      if (colours16_) {
        pair = pairFor(foreground, background);
      } else if (colours8_) {
        // Eight colours only: bold stands in for the bright text colours.
        if (foreground >= 8) attributes |= A_BOLD;
        // Colour 12 on 1 becomes bold 4 on 1; a bright background is reduced to its dim colour.
        pair = pairFor(foreground & 7, background & 7);
      }
      wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.glyph)), L'\0'};
      cchar_t character;
      setcchar(&character, glyph, attributes, pair, nullptr);
      // On a terminal of exactly 80 x 25 the last cell yields ERR because the cursor cannot
      // advance without scrolling, yet the character is placed.
      mvwadd_wch(stdscr, row - 1, column - 1, &character);
    }
  }
  wmove(stdscr, model.cursorRow() - 1, model.cursorColumn() - 1);
  wrefresh(stdscr);
  redoInputModes();
  shownVersion_ = model.version();
  wholeScreenStale_ = false;
  noticeShown_ = false;
}

void TerminalScreen::beep() {
  if (active_) ::beep();
}

// The strings replace the earlier ones, so undo must cover every mode in force, not just those in
// send. During a suspend they are only stored, and redo goes out with the first refresh after
// resume.
void TerminalScreen::setInputModes(std::string_view send, std::string undo, std::string redo) {
  if (!active_) return;
  if (!suspended_ && !send.empty()) writeAll(std::string(send));
  undoInput_ = std::move(undo);
  redoInput_ = std::move(redo);
  if (!suspended_) armEmergency();
}

// Called after each refresh, by show and drawNotice alike, but sends only after a resume has set
// the flag.
void TerminalScreen::redoInputModes() {
  if (!redoPending_) return;
  redoPending_ = false;
  writeAll(redoInput_);
}

std::string TerminalScreen::undoBytes() const {
  // Input modes first: the keyboard protocol keeps its flags per screen.
  return undoInput_ + leaveFullScreen_ +
         withoutPadding(terminfoString("cnorm") + terminfoString("sgr0"));
}

void TerminalScreen::armEmergency() const {
  if (haveSavedModes_) armEmergencyRestore(savedModes_, undoBytes());
}

void TerminalScreen::restore(const TextScreen* lastScreen) {
  if (!active_) return;
  disarmEmergencyRestore();
  // Makes later calls, including the destructor's, return at once.
  active_ = false;
  // After a suspend the full screen has already been left and the input modes undone.
  if (!suspended_) {
    writeAll(undoInput_);
    curs_set(1);
    // Fetched before delscreen, while the terminfo entry is still loaded.
    std::string normal = terminfoString("cnorm") + terminfoString("sgr0");
    endwin();
    writeAll(normal);
  }
  delscreen(screen_);
  screen_ = nullptr;
  if (haveSavedModes_) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes_);
  // Comes after endwin so that the rows land on the screen the shell continues on.
  if (lastScreen != nullptr) writeAll(screenAsAnsiText(*lastScreen));
}

void TerminalScreen::suspend() {
  // A second suspend would send the undo bytes twice, taking back more than was set.
  if (!active_ || suspended_) return;
  disarmEmergencyRestore();
  suspended_ = true;
  writeAll(undoInput_);
  curs_set(1);
  endwin();
  writeAll(terminfoString("cnorm") + terminfoString("sgr0"));
  if (haveSavedModes_) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes_);
}

void TerminalScreen::resume() {
  if (!active_) return;
  // Set at once, so keys typed before the next refresh already arrive raw.
  if (haveRawModes_) tcsetattr(STDIN_FILENO, TCSANOW, &rawModes_);
  // The next refresh re-enters full-screen mode after endwin.
  suspended_ = false;
  // Once the next show is back on the full screen, whose flags the keyboard
  // protocol keeps apart from the shell's.
  redoPending_ = !redoInput_.empty();
  // Also marks everything stale; otherwise show would return early on an unchanged model and the
  // input modes would not be set again.
  resized();
  armEmergency();
}

}  // namespace tastenmeister
