#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/terminal/terminal_charset.h"
#include "machine/terminal/terminal_modes.h"
#include "platform/text_screen.h"

struct screen;

namespace tastenmeister {

// The terminal as the program's screen, through ncursesw: the 80 x 25 text
// screen model at the top-left corner, or a notice while the terminal is too
// small. Its modes (raw mode, bracketed paste, the Morse key's reports) are
// TerminalModes', which gives them back as they were.
class TerminalScreen {
 public:
  // Throws std::runtime_error when the terminal cannot be driven.
  TerminalScreen();
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Brings the terminal up to date with model; does nothing when neither the
  // model nor the terminal's size changed since the last call.
  void show(const TextScreen& model);
  // The window size changed: read it again; the next show draws everything.
  void resized();
  // At least 80 x 25: the model can be shown.
  bool bigEnough() const { return columns_ >= TextScreen::kColumns && rows_ >= TextScreen::kRows; }
  void beep();
  // The character set the terminal is driven in, which its keys send too.
  Charset charset() const { return charset_; }
  // Input modes beyond raw mode (see TerminalModes::setInputModes).
  void setInputModes(std::string_view send, std::string undo, std::string redo);
  // The Linux console's keyboard as key codes while on (see TerminalModes::useConsoleKeyboard).
  bool useConsoleKeyboard(bool on);
  // Undoes the input modes, leaves full-screen mode, shows the cursor and
  // restores the terminal's modes, its pending input discarded; then prints
  // lastScreen's rows when given. Without an alternate screen, the last
  // screen is drawn in place, or (none given) the form cleared away. Only
  // the first call does anything.
  void restore(const TextScreen* lastScreen);
  // Gives the terminal back for a stop (as restore does, without the last
  // screen); resume takes it again with the modes in force before, and the
  // next show draws everything. Resuming also mends a terminal that someone
  // else changed while the program was stopped without a suspend.
  void suspend();
  void resume();

 private:
  void drawNotice();
  // Undoes the input modes, leaves full-screen mode and shows the cursor, then sends after.
  void leaveScreen(const std::string& after);
  short pairFor(int foreground, int background);

  ::screen* screen_ = nullptr;
  bool active_ = false;
  // Made before the screen, so that the guardian starts while the program has one thread.
  std::optional<TerminalModes> modes_;
  int columns_ = 0;
  int rows_ = 0;
  bool colours16_ = false;
  bool colours8_ = false;
  // Where the terminal keeps the screen it had before: the last screen is
  // then printed after it, else drawn in place.
  bool alternateScreen_ = true;
  Charset charset_ = Charset::kUtf8;
  // Each CP437 byte's glyph in the locale's character set.
  struct Glyph {
    wchar_t character;
    unsigned long attributes;  // curses attributes: the line-drawing set
  };
  std::array<Glyph, 256> glyphs_{};
  // What the terminal shows, to send only the cells that changed.
  std::array<Cell, TextScreen::kColumns * TextScreen::kRows> shown_{};
  bool wholeScreenStale_ = true;
  bool noticeShown_ = false;
  uint64_t shownVersion_ = 0;
  std::array<short, 256> pairs_{};
  short nextPair_ = 1;
};

}  // namespace tastenmeister
