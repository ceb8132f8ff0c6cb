#pragma once

#include <optional>

#include "machine/clock_units.h"
#include "machine/deadline_timer.h"
#include "machine/morse_key/console_keys.h"
#include "machine/morse_key/key_reports.h"
#include "machine/morse_key/morse_key.h"
#include "machine/signal_pipe.h"
#include "machine/sound/sound.h"
#include "machine/terminal/input_decoder.h"
#include "machine/terminal/terminal_screen.h"
#include "platform/platform.h"
#include "platform/type_ahead.h"

namespace tastenmeister {

// The platform on the Linux terminal: screen through ncursesw, keys from the
// terminal's bytes, sound through the sound server with PulseAudio's client
// library (SDL2 where none runs), the Morse key from the terminal's mouse and
// Ctrl keys and from any joystick. Every wait also watches the terminal's
// input and the signals: an ending signal throws ProgramEnd{signal}, the end
// of the input throws ProgramEnd{SIGHUP}. A wait ends on an absolute timer,
// the sound's lookahead before its end, so that the next stamps reach the
// sound early.
class RealPlatform : public Platform {
 public:
  RealPlatform();
  ~RealPlatform() override;

  // Gives the terminal back as it was; with showLastScreen the final screen's
  // rows (the farewell line) are printed on the restored terminal. Idempotent.
  void restoreTerminal(bool showLastScreen);

  bool keyWaiting() override;
  uint8_t readKey() override;
  void toneOn(int hertz) override;
  void toneOff() override;
  void waitMs(int64_t ms) override;
  TimeOfDay timeOfDay() override;
  CalendarDate date() override;
  uint8_t gamePort() override;
  void idle() override;
  void useMorseKey(bool inUse) override;

 protected:
  void beep() override;
  uint64_t randomSeed() override;

 private:
  // One wait: shows the screen, waits for the terminal's input, a signal,
  // wakeFd (unless -1) or until (nullopt: as long as it takes; a past
  // instant: not at all), then acts on the signals and hands out the input.
  void waitForInput(std::optional<Clock::time_point> until, int wakeFd = -1);
  // A wait off the sound's timeline (for a key, a button, a larger
  // terminal): the timeline starts again from now when it ends.
  void waitOffTimeline(std::optional<Clock::time_point> until, int wakeFd = -1);
  // waitForInput(now) unless the input was looked at a moment ago: the
  // polling loops ask for the buttons and the keyboard several times per round.
  void waitIfStale();

  // The steps of one wait.
  struct Readiness {
    bool input;       // the terminal has bytes
    bool signals;     // the signal pipe has news
    bool outputGone;  // the terminal or pipe written to has gone
  };
  // until, or sooner when the decoder's held bytes or a paste fall due.
  std::optional<Clock::time_point> nearestDeadline(std::optional<Clock::time_point> until) const;
  Readiness pollUntil(std::optional<Clock::time_point> deadline, int wakeFd);
  // Acts on the signals that came; returns whether the screen must be shown anew.
  bool actOnSignals();
  void decodeTerminalInput(std::vector<InputEvent>& events);
  // A lone Esc, or a paste whose end marker is overdue.
  void endOverdueInput(std::vector<InputEvent>& events);
  // Keys to the type-ahead, reports to the Morse key.
  void handOut(const std::vector<InputEvent>& events);
  // While the terminal is too small the program waits here (input is still taken).
  void holdWhileTooSmall();
  // Sends bytes that change the Morse key's input modes, and tells the terminal what undoes them.
  void sendInputModes(const std::string& bytes);
  // On the Linux console: its keyboard as key codes while the Morse key is in use.
  void useConsoleKeys(bool inUse);

  SignalPipe signals_;
  DeadlineTimer deadline_;
  TerminalScreen terminal_;
  Sound sound_;
  // One of morseKey_'s sources, fed the console's bytes while its keyboard sends key codes.
  ConsoleKeys* consoleKeys_ = nullptr;
  MorseKey morseKey_;
  KeyReports keyReports_;
  InputDecoder decoder_;
  // When the bytes the decoder holds count as all there is (a lone Esc).
  std::optional<Clock::time_point> sequenceDeadline_;
  // When a paste whose end marker has not come counts as ended.
  std::optional<Clock::time_point> pasteDeadline_;
  Clock::time_point lastPoll_{};
  // Type-ahead, bounded as on the PC: a flood of keys cannot queue minutes of
  // work. A paste waits beside it, whole.
  TypeAhead keys_;
  bool toneSounding_ = false;
};

}  // namespace tastenmeister
