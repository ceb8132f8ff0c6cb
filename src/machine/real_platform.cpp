#include "machine/real_platform.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "machine/morse_key/console_keymap.h"
#include "machine/morse_key/console_keys.h"
#include "machine/morse_key/ctrl_keys.h"
#include "platform/key_codes.h"
#include "platform/program_end.h"
#ifdef TASTEN_SDL
#include "machine/morse_key/joystick.h"
#endif
#include "machine/morse_key/mouse_key.h"
#include "machine/terminal/terminal_charset.h"

namespace tastenmeister {

namespace {

// How long the start of an escape sequence waits for its rest before it
// counts as a lone Esc: terminals send a sequence in one go.
constexpr auto kSequenceWait = std::chrono::milliseconds(25);
// How long a paste whose end marker has not come waits for more before what
// follows counts as typed: a terminal sends a paste in one go.
constexpr auto kPasteWait = std::chrono::seconds(1);

// console: where the console's keys, which the platform feeds, are put.
std::vector<std::unique_ptr<MorseKeySource>> morseKeySources(ConsoleKeys*& console) {
  std::vector<std::unique_ptr<MorseKeySource>> sources;
  sources.push_back(std::make_unique<MouseKey>());
  sources.push_back(std::make_unique<CtrlKeys>());
  auto consoleKeys = std::make_unique<ConsoleKeys>();
  console = consoleKeys.get();
  sources.push_back(std::move(consoleKeys));
#ifdef TASTEN_SDL
  sources.push_back(std::make_unique<Joystick>());
#endif
  return sources;
}

}  // namespace

RealPlatform::RealPlatform() : Platform({}), morseKey_(morseKeySources(consoleKeys_)) {}

RealPlatform::~RealPlatform() {
  restoreTerminal(false);
}

void RealPlatform::restoreTerminal(bool showLastScreen) {
  terminal_.restore(showLastScreen ? &screen() : nullptr);
}

void RealPlatform::waitForInput(std::optional<Clock::time_point> until, int wakeFd) {
  // What the user sees is up to date before the program may block.
  terminal_.show(screen());
  const Readiness ready = pollUntil(nearestDeadline(until), wakeFd);
  const bool redraw = ready.signals && actOnSignals();
  if (ready.outputGone) throw ProgramEnd{SIGHUP};
  std::vector<InputEvent> events;
  if (ready.input) decodeTerminalInput(events);
  endOverdueInput(events);
  handOut(events);
  if (redraw) terminal_.show(screen());
}

void RealPlatform::waitOffTimeline(std::optional<Clock::time_point> until, int wakeFd) {
  waitForInput(until, wakeFd);
  sound_.reanchor();
}

std::optional<Clock::time_point> RealPlatform::nearestDeadline(
    std::optional<Clock::time_point> until) const {
  std::optional<Clock::time_point> deadline = until;
  for (auto inputDeadline : {sequenceDeadline_, pasteDeadline_}) {
    if (inputDeadline && (!deadline || *inputDeadline < *deadline)) deadline = inputDeadline;
  }
  return deadline;
}

RealPlatform::Readiness RealPlatform::pollUntil(std::optional<Clock::time_point> deadline,
                                                int wakeFd) {
  // Standard output is watched for errors only: a pipe whose reader has gone
  // (| head) reports one, as does a terminal that has been closed.
  // A descriptor of -1 (no wakeFd, no timer) is passed over by ppoll.
  pollfd fds[5] = {{STDIN_FILENO, POLLIN, 0},
                   {signals_.fd(), POLLIN, 0},
                   {STDOUT_FILENO, 0, 0},
                   {-1, POLLIN, 0},
                   {wakeFd, POLLIN, 0}};
  timespec timeout{};
  bool useTimeout = false;
  if (deadline) {
    const Clock::duration left = std::max(Clock::duration::zero(), *deadline - Clock::now());
    // The poll's own timeout may end late by 0.1 % of it: a wait that ends
    // later ends on the timer's instant instead.
    if (left > Clock::duration::zero() && deadline_.arm(*deadline)) {
      fds[3].fd = deadline_.fd();
    } else {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
      timeout.tv_sec = static_cast<time_t>(seconds.count());
      timeout.tv_nsec = static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
      useTimeout = true;
    }
  }
  const int ready = ::ppoll(fds, 5, useTimeout ? &timeout : nullptr, nullptr);
  lastPoll_ = Clock::now();
  if (ready < 0 && errno != EINTR) throw ProgramEnd{SIGHUP};
  // After EINTR the handler has written to the pipe, whatever revents says.
  return {.input = ready > 0 && fds[0].revents != 0,
          .signals = ready < 0 || fds[1].revents != 0,
          .outputGone = ready > 0 && (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0};
}

void RealPlatform::decodeTerminalInput(std::vector<InputEvent>& events) {
  uint8_t bytes[4096];
  const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // The terminal has gone (closed, hung up): end as a hang-up would.
  if (n <= 0) throw ProgramEnd{SIGHUP};
  // The console's keyboard in medium-raw sends key codes, not characters.
  if (consoleKeys_->active()) {
    consoleKeys_->feed({bytes, static_cast<size_t>(n)}, events);
    return;
  }
  std::span<const uint8_t> input{bytes, static_cast<size_t>(n)};
  // The decoder reads UTF-8; a terminal in a single-byte set sends its own.
  std::string converted;
  if (terminal_.charset() == Charset::kEightBit) {
    converted = eightBitToUtf8(input);
    input = {reinterpret_cast<const uint8_t*>(converted.data()), converted.size()};
  }
  decoder_.feed(input, events);
  sequenceDeadline_.reset();
  pasteDeadline_.reset();
  if (decoder_.pending()) sequenceDeadline_ = Clock::now() + kSequenceWait;
  if (decoder_.inPaste()) pasteDeadline_ = Clock::now() + kPasteWait;
}

void RealPlatform::endOverdueInput(std::vector<InputEvent>& events) {
  if (sequenceDeadline_ && Clock::now() >= *sequenceDeadline_) {
    decoder_.finish(events);
    sequenceDeadline_.reset();
  }
  if (pasteDeadline_ && (!decoder_.inPaste() || Clock::now() >= *pasteDeadline_)) {
    decoder_.endPaste();
    pasteDeadline_.reset();
  }
}

namespace {

// An ending signal among signals ends the program before any other is acted
// on: a continue would take the terminal again, which, in the background,
// stops the program on SIGTTOU.
void endOnAnEndingSignal(const std::vector<int>& signals) {
  for (int signal : signals) {
    if (SignalPipe::endsProgram(signal)) throw ProgramEnd{signal};
  }
}

}  // namespace

bool RealPlatform::actOnSignals() {
  std::vector<int> signals = signals_.drainSignals();
  endOnAnEndingSignal(signals);
  bool redraw = false;
  for (size_t i = 0; i < signals.size(); ++i) {
    int signal = signals[i];
    if (signal == SIGWINCH) {
      terminal_.resized();
    } else if (signal == SIGTSTP) {
      terminal_.suspend();
      std::vector<int> meanwhile = signals_.stopHere();
      endOnAnEndingSignal(meanwhile);
      terminal_.resume();
      signals.insert(signals.end(), meanwhile.begin(), meanwhile.end());
    } else if (signal == SIGCONT) {
      terminal_.resume();
    }
    redraw = true;
  }
  return redraw;
}

void RealPlatform::handOut(const std::vector<InputEvent>& events) {
  const int64_t nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count();
  // While the notice to enlarge the terminal is up, the Morse key counts
  // nothing, and Ctrl+C ends the program as SIGINT would: on a terminal that
  // cannot grow it is the way out. Other keys wait for the screen.
  const bool notice = !terminal_.bigEnough();
  for (const InputEvent& event : events) {
    bool bell = false;
    switch (event.kind) {
      case InputEvent::Kind::kKey:
        if (notice && event.code == key::kCtrlC) throw ProgramEnd{SIGINT};
        bell = keys_.typed(event.code, nowMs);
        break;
      case InputEvent::Kind::kExtendedKey:
        bell = keys_.typedExtended(event.code, nowMs);
        break;
      case InputEvent::Kind::kPasteStart:
        keys_.pasteStarts();
        break;
      case InputEvent::Kind::kPastedKey:
        bell = keys_.pasted(event.code, nowMs);
        break;
      case InputEvent::Kind::kKeyboardFlags:
        sendInputModes(keyReports_.answered());
        break;
      default:
        if (!notice) morseKey_.handleReport(event);
        break;
    }
    // As the PC beeps for a key its buffer has no room for.
    if (bell) terminal_.beep();
  }
}

void RealPlatform::holdWhileTooSmall() {
  if (terminal_.bigEnough()) return;
  while (!terminal_.bigEnough()) waitOffTimeline(std::nullopt);
  // A button held when the notice came was let go unseen.
  morseKey_.forget();
}

void RealPlatform::waitIfStale() {
  // Well below the 1 ms within which a key change must be stamped.
  constexpr auto kFresh = std::chrono::microseconds(100);
  if (Clock::now() - lastPoll_ >= kFresh) waitForInput(Clock::now());
}

bool RealPlatform::keyWaiting() {
  waitIfStale();
  return !keys_.empty();
}

uint8_t RealPlatform::readKey() {
  const auto keyReady = [this] { return terminal_.bigEnough() && !keys_.empty(); };
  if (!keyReady()) sound_.waitingForInput();
  while (!keyReady()) waitOffTimeline(std::nullopt);
  return keys_.pop();
}

void RealPlatform::toneOn(int hertz) {
  // The screen first, so that a character shows as its sound starts.
  terminal_.show(screen());
  sound_.toneOn(hertz);
  toneSounding_ = true;
}

void RealPlatform::toneOff() {
  sound_.toneOff();
  toneSounding_ = false;
}

void RealPlatform::waitMs(int64_t ms) {
  // A too small terminal holds the program up, but never with a tone on.
  if (!toneSounding_) holdWhileTooSmall();
  if (ms <= 0) {
    waitForInput(Clock::now());
    return;
  }
  sound_.advance(ms);
  const Clock::time_point until = sound_.wakeAt();
  do {
    waitForInput(until);
  } while (Clock::now() < until);
}

void RealPlatform::idle() {
  // Terminal input, the mouse and Ctrl keys included, wakes the poll at
  // once, as does a joystick plugged in; only a joystick's buttons have to
  // be looked at every millisecond. Without one the program sleeps until
  // something comes. A state of the key not yet read is read at once.
  std::optional<Clock::time_point> until;
  if (morseKey_.changeUnread()) {
    until = Clock::now();
  } else if (morseKey_.needsFastPolling()) {
    until = Clock::now() + std::chrono::milliseconds(1);
  }
  waitOffTimeline(until, morseKey_.wakeFd());
  holdWhileTooSmall();
}

uint8_t RealPlatform::gamePort() {
  waitIfStale();
  return morseKey_.read();
}

void RealPlatform::useMorseKey(bool inUse) {
  // Whatever the terminal reported before counts no more: a button held
  // when reports stop would never be let go.
  morseKey_.forget();
  sendInputModes(inUse ? keyReports_.start() : keyReports_.stop());
  useConsoleKeys(inUse);
}

void RealPlatform::useConsoleKeys(bool inUse) {
  if (!inUse) {
    consoleKeys_->stop();
    terminal_.useConsoleKeyboard(false);
    return;
  }
  // The keymap is read while the keyboard still types: only then does it show Unicode symbols.
  std::optional<ConsoleKeymap> keymap = readConsoleKeymap(STDIN_FILENO);
  if (!keymap) return;
  // What was typed before the switch is read as text.
  waitForInput(Clock::now());
  if (terminal_.useConsoleKeyboard(true)) consoleKeys_->start(*keymap);
}

void RealPlatform::sendInputModes(const std::string& bytes) {
  // After the change that made them: the undo and redo bytes of what is in force now.
  terminal_.setInputModes(bytes, keyReports_.undo(), keyReports_.redo());
}

void RealPlatform::beep() {
  terminal_.show(screen());
  terminal_.beep();
}

TimeOfDay RealPlatform::timeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
          static_cast<uint16_t>(local.tm_sec), static_cast<uint16_t>(now.tv_nsec / 10'000'000)};
}

CalendarDate RealPlatform::date() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
          static_cast<uint16_t>(local.tm_mday), static_cast<uint16_t>(local.tm_wday)};
}

uint64_t RealPlatform::randomSeed() {
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace tastenmeister
