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
// emergency restore and to the guardian, so that a death gives it back too,
// and the guardian undoes the Morse key's modes at a stop no handler sees.
// While another process group (the shell) owns the terminal, its settings,
// its input and its screen are left alone.
class TerminalModes {
 public:
  // Hides standard error, saves the terminal's settings and starts the
  // guardian: before the program has a second thread.
  TerminalModes();
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  // Every byte as typed: no CR to LF, no flow control, no stripping, no signals.
  void enterRaw();
  // Library messages on standard error would be written over the screen:
  // they go nowhere until the end.
  void hideStandardError();
  // From now on a death undoes the input modes, then screenUndo (the bytes
  // that leave the full screen), then clear (those that wipe the screen,
  // where the terminal has no other to go back to); bracketed paste goes on.
  void guard(std::string screenUndo, std::string clear);
  // Sets some input modes now (send); undo takes back all in force and redo
  // sets them again. While suspended, or while the modes wait to be set
  // again, only the lists change.
  void setInputModes(std::string_view send, std::string undo, std::string redo);
  // Undoes every input mode still set (unless the guardian did already), the
  // last set first; they wait to be set again.
  void undoInputModes();
  // After a resume, once the screen is back: the input modes set again.
  void redoInputModes();
  // The Linux console's keyboard as key codes (medium-raw) while on; false
  // where standard input is no virtual console. Given back and set again
  // with the terminal's own settings.
  bool useConsoleKeyboard(bool on);
  const std::string& screenUndo() const { return screenUndo_; }

  bool suspended() const { return suspended_; }
  // The program's process group owns the terminal (or the terminal is not
  // the controlling one, which no shell can take).
  static bool foreground();
  // The program gives the terminal back itself now: no signal handler does.
  void disarm();
  // Gives the terminal back for a stop; the caller leaves the screen between
  // suspend and giveBack.
  void suspend();
  // Takes the terminal again with the modes in force before. Stopped without
  // a suspend (SIGSTOP) or continued without a stop, the input modes are
  // still set, or the guardian undid them: they are undone here unless it
  // did, and set again with the redraw, so that every push of the keyboard
  // protocol's flags has its one pop. Continued while the shell owns the
  // terminal, it waits stopped (SIGTTOU) as any job that needs its terminal,
  // and where that cannot be it stays suspended until the next continue.
  void resume();
  // The terminal's own settings back, its pending input discarded, where the
  // program owns it; nothing left to guard.
  void giveBack() const;
  // The end: the guardian goes and standard error comes back.
  void end();

 private:
  std::string inputModesUndo() const;
  // The bytes that undo the modes in force now.
  std::string undoBytes() const;
  void armEmergency() const;
  // True when the guardian undid the Morse key's modes at a stop: then every
  // input mode is off and waits to be set again. Else the guardian no longer
  // watches them (watchStops does again).
  bool undoneByGuardian();
  void watchStops();

  termios savedModes_{};
  termios rawModes_{};
  bool haveSavedModes_ = false;
  bool haveRawModes_ = false;
  bool guarded_ = false;
  bool armed_ = false;
  bool suspended_ = false;
  std::string screenUndo_;
  std::string clear_;
  std::string undoInput_;
  std::string redoInput_;
  // The input modes are not set in the terminal now; the next redraw sets them.
  bool modesOff_ = false;
  ConsoleKeyboardMode keyboard_;
  // Gives the terminal back should the program die without doing so.
  std::optional<TerminalGuardian> guardian_;
  // Standard error while the screen is up writes nowhere; this is where it went before.
  int savedStandardError_ = -1;
};

}  // namespace tastenmeister
