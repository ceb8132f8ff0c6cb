#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

#include "machine/terminal/console_keyboard_mode.h"
#include "machine/terminal/terminal_guardian.h"

namespace tastenmeister {

// What the program changes in the terminal and must give back on every way
// out: the terminal's own settings (raw mode), standard error, and the input
// modes beyond raw mode (bracketed paste for the whole run, the Morse key's
// mouse reports and keyboard protocol flags). The same undo goes to the
// emergency restore and to the guardian, so that a death gives it back too.
class TerminalModes {
 public:
  // Saves the terminal's settings and starts the guardian: before the
  // program has a second thread.
  TerminalModes();
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Every byte as typed: no CR to LF, no flow control, no stripping, no signals.
  void enterRaw();
  // Library messages on standard error would be written over the screen:
  // they go nowhere until the end.
  void hideStandardError();
  // From now on a death undoes the input modes and then screenUndo (the
  // bytes that leave the full screen); bracketed paste goes on.
  void guard(std::string screenUndo);
  // Sets some input modes now (send); undo takes back all in force and redo
  // sets them again. While suspended only the lists change.
  void setInputModes(std::string_view send, std::string undo, std::string redo);
  // Every input mode the program set, undone, the last set first.
  std::string inputModesUndo() const;
  // After a resume, once the screen is back: the input modes set again.
  void redoInputModes();
  // The Linux console's keyboard as key codes (medium-raw) while on; false
  // where standard input is no virtual console. Given back and set again
  // with the terminal's own settings.
  bool useConsoleKeyboard(bool on);

  bool suspended() const { return suspended_; }
  // The program gives the terminal back itself now: no signal handler does.
  void disarm() const;
  // Gives the terminal back for a stop; the caller leaves the screen between
  // suspend and giveBack.
  void suspend();
  // Takes the terminal again with the modes in force before. Stopped without
  // a suspend (SIGSTOP) or continued without a stop, the input modes are
  // still set: they are undone here and set again with the redraw, so that
  // every push of the keyboard protocol's flags has its one pop.
  void resume();
  // The terminal's own settings back, its pending input discarded; nothing
  // left to guard.
  void giveBack() const;
  // The end: the guardian goes and standard error comes back.
  void end();

 private:
  // The bytes that undo the modes in force now.
  std::string undoBytes() const;
  void armEmergency() const;

  termios savedModes_{};
  termios rawModes_{};
  bool haveSavedModes_ = false;
  bool haveRawModes_ = false;
  bool guarded_ = false;
  bool suspended_ = false;
  std::string screenUndo_;
  std::string undoInput_;
  std::string redoInput_;
  bool redoPending_ = false;
  ConsoleKeyboardMode keyboard_;
  // Gives the terminal back should the program die without doing so.
  std::optional<TerminalGuardian> guardian_;
  // Standard error while the screen is up writes nowhere; this is where it went before.
  int savedStandardError_ = -1;
};

}  // namespace tastenmeister
