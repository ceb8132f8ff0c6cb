#include "machine/terminal/terminal_screen.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <stdexcept>

#include "platform/cp437.h"
#include "machine/terminal/bracketed_paste.h"
#include "machine/terminal/emergency_restore.h"
#include "machine/terminal/terminal_charset.h"
#include "machine/terminal/terminal_text.h"
#include "machine/terminal/terminal_type.h"

namespace tastenmeister {

namespace {

// Sends bytes to the terminal; one that takes nothing for a second is given up on.
void writeAll(const std::string& bytes) {
  std::fflush(stdout);
  size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      stalls = 0;
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN) && ++stalls < 10) {
      pollfd room{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&room, 1, 100);
    } else {
      return;  // the terminal has gone or reads nothing
    }
  }
}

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

// Library messages on standard error would be written over the screen.
int hideStandardError() {
  if (isatty(STDERR_FILENO) != 1) return -1;
  int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
  return saved;
}

void showStandardError(int saved) {
  if (saved < 0) return;
  dup2(saved, STDERR_FILENO);
  close(saved);
}

}  // namespace

TerminalScreen::TerminalScreen() {
  charset_ = chooseCharset();
  requireInputAndOutputAreTerminals();
  std::string type = chooseTerminalType();
  haveSavedModes_ = tcgetattr(STDIN_FILENO, &savedModes_) == 0;
  // Before the screen is taken, while the program has one thread.
  if (haveSavedModes_) {
    guardian_.emplace(savedModes_);
    setEmergencyGuardian(guardian_->fd());
  }

  screen_ = newterm(type.c_str(), stdout, stdin);
  if (screen_ == nullptr) {
    setEmergencyGuardian(-1);
    throw terminalRefusal();
  }
  active_ = true;
  savedStandardError_ = hideStandardError();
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
  // Every byte as typed: no CR to LF, no flow control, no stripping.
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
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
  columns_ = COLS;
  rows_ = LINES;
  resized();
  leaveFullScreen_ = withoutPadding(terminfoString("rmcup"));
  armEmergency();
  writeAll(std::string(kBracketedPasteOn));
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
  redoInputModes();
  shownVersion_ = model.version();
  wholeScreenStale_ = false;
  noticeShown_ = false;
}

void TerminalScreen::beep() {
  if (active_) ::beep();
}

void TerminalScreen::setInputModes(std::string_view send, std::string undo, std::string redo) {
  if (!active_) return;
  if (!suspended_ && !send.empty()) {
    // Until the bytes have gone out the old and the new modes may be in
    // force: both are undone after a death meanwhile. Undoing what is not
    // set changes nothing (the flags on the full screen are the program's own).
    std::string before = undoInput_;
    undoInput_ = undo + before;
    armEmergency();
    writeAll(std::string(send));
  }
  undoInput_ = std::move(undo);
  redoInput_ = std::move(redo);
  if (!suspended_) armEmergency();
}

// Every input mode the program sets, in one list each way: bracketed paste,
// on for the whole run, and the Morse key's reports (mouse, keyboard
// protocol). Undone in this order, the last set first.
std::string TerminalScreen::inputModesUndo() const {
  return undoInput_ + std::string(kBracketedPasteOff);
}

std::string TerminalScreen::inputModesRedo() const {
  return std::string(kBracketedPasteOn) + redoInput_;
}

void TerminalScreen::redoInputModes() {
  if (!redoPending_) return;
  redoPending_ = false;
  writeAll(inputModesRedo());
}

std::string TerminalScreen::undoBytes() const {
  // Input modes first: the keyboard protocol keeps its flags per screen.
  // Without an alternate screen the form is cleared away, as at the end.
  return inputModesUndo() + leaveFullScreen_ +
         (alternateScreen_ ? normalRendition() : clearedScreen());
}

void TerminalScreen::armEmergency() const {
  if (haveSavedModes_) armEmergencyRestore(savedModes_, undoBytes());
}

void TerminalScreen::giveBack() const {
  if (haveSavedModes_) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes_);
  // What was typed for the program (a key's release in flight) must not reach the shell.
  tcflush(STDIN_FILENO, TCIFLUSH);
  emergencyGivenBack();
}

void TerminalScreen::leaveScreen(const std::string& after) {
  writeAll(inputModesUndo());
  curs_set(1);
  std::string normal = normalRendition() + after;
  endwin();
  writeAll(normal);
}

void TerminalScreen::restore(const TextScreen* lastScreen) {
  if (!active_) return;
  disarmEmergencyRestore();
  // Without an alternate screen the terminal keeps what is drawn last: the
  // last screen itself, with the cursor where it left it.
  bool drawLastScreen = lastScreen != nullptr && !alternateScreen_ && !suspended_ && bigEnough();
  if (drawLastScreen) show(*lastScreen);
  active_ = false;
  if (!suspended_) {
    std::string after;
    if (drawLastScreen) {
      after = cursorTo(lastScreen->cursorColumn(), lastScreen->cursorRow());
    } else if (!alternateScreen_) {
      // The form would stay under what the shell writes next.
      after = clearedScreen();
    }
    leaveScreen(after);
  }
  delscreen(screen_);
  screen_ = nullptr;
  giveBack();
  guardian_.reset();
  setEmergencyGuardian(-1);
  showStandardError(savedStandardError_);
  savedStandardError_ = -1;
  if (lastScreen != nullptr && !drawLastScreen) writeAll(screenAsAnsiText(*lastScreen));
}

void TerminalScreen::suspend() {
  if (!active_ || suspended_) return;
  disarmEmergencyRestore();
  suspended_ = true;
  leaveScreen({});
  giveBack();
}

void TerminalScreen::resume() {
  if (!active_) return;
  if (haveRawModes_) tcsetattr(STDIN_FILENO, TCSANOW, &rawModes_);
  // Stopped without a suspend (SIGSTOP) or continued without a stop, the
  // modes are still set: undone here and set again with the redraw, so that
  // every push of the keyboard protocol's flags has its one pop.
  if (!suspended_ && !redoPending_) writeAll(inputModesUndo());
  // The next refresh re-enters full-screen mode after endwin.
  suspended_ = false;
  // Once the next show is back on the full screen, whose flags the keyboard
  // protocol keeps apart from the shell's. Bracketed paste is always among
  // the modes, so there is always something to set again.
  redoPending_ = true;
  resized();
  armEmergency();
}

}  // namespace tastenmeister
