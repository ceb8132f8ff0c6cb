#include "machine/terminal/terminal_modes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "machine/terminal/bracketed_paste.h"
#include "machine/terminal/emergency_restore.h"
#include "machine/terminal/terminal_write.h"
#include "platform/program_end.h"

namespace tastenmeister {

TerminalModes::TerminalModes() {
  // First, while descriptors are still to be had: the sound library, which
  // starts next, writes its complaints there.
  hideStandardError();
  haveSavedModes_ = tcgetattr(STDIN_FILENO, &savedModes_) == 0;
  if (haveSavedModes_) {
    guardian_.emplace(savedModes_);
    setEmergencyGuardian(guardian_->fd());
  }
}

TerminalModes::~TerminalModes() {
  end();
}

void TerminalModes::enterRaw() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  rawModes_ = modes;
  haveRawModes_ = true;
}

void TerminalModes::hideStandardError() {
  if (isatty(STDERR_FILENO) != 1 || savedStandardError_ >= 0) return;
  int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
  savedStandardError_ = saved;
}

void TerminalModes::guard(std::string screenUndo, std::string clear) {
  screenUndo_ = std::move(screenUndo);
  clear_ = std::move(clear);
  // Both left out while the terminal is another process group's.
  setEmergencyScreenClear(clear_);
  if (guardian_) guardian_->clearsScreen(clear_);
  guarded_ = true;
  armed_ = true;
  armEmergency();
  sendToTerminal(kBracketedPasteOn);
}

void TerminalModes::setInputModes(std::string_view send, std::string undo, std::string redo) {
  // Asked before any change, so that the shared undo is only ever rewritten in the program's hands.
  const bool modesOn = !suspended_ && !modesOff_ && !undoneByGuardian();
  if (modesOn && !send.empty()) {
    // Until the bytes have gone out the old and the new modes may be in
    // force: both are undone after a death meanwhile. Undoing what is not
    // set changes nothing (the flags on the full screen are the program's own).
    std::string before = undoInput_;
    undoInput_ = undo + before;
    armEmergency();
    sendToTerminal(send);
  }
  undoInput_ = std::move(undo);
  redoInput_ = std::move(redo);
  // A stop between the bytes and the watch is left to the shell: watched at once.
  if (!suspended_ && !modesOff_) watchStops();
  if (!suspended_) armEmergency();
}

// Bracketed paste is on for the whole run, the Morse key's reports only
// while it is in use: undone in this order, the last set first.
std::string TerminalModes::inputModesUndo() const {
  return undoInput_ + std::string(kBracketedPasteOff);
}

void TerminalModes::undoInputModes() {
  if (modesOff_) return;
  if (!undoneByGuardian()) sendToTerminal(inputModesUndo());
  modesOff_ = true;
}

void TerminalModes::redoInputModes() {
  if (!modesOff_ || suspended_) return;
  modesOff_ = false;
  armEmergency();
  sendToTerminal(std::string(kBracketedPasteOn) + redoInput_);
  watchStops();
}

bool TerminalModes::undoneByGuardian() {
  StopUndo* stops = guardian_ ? guardian_->stopUndo() : nullptr;
  if (stops == nullptr || !stops->takeBack()) return false;
  // The shell copes with bracketed paste, so the guardian left it on.
  sendToTerminal(kBracketedPasteOff);
  modesOff_ = true;
  armEmergency();
  stops->forget();
  return true;
}

void TerminalModes::watchStops() {
  StopUndo* stops = guardian_ ? guardian_->stopUndo() : nullptr;
  if (stops == nullptr) return;
  // A shell copes with everything but the Morse key's reports.
  stops->watch(undoInput_);
  if (!undoInput_.empty()) guardian_->wake();
}

bool TerminalModes::useConsoleKeyboard(bool on) {
  if (!on) {
    keyboard_.leave();
    return false;
  }
  return keyboard_.enter();
}

std::string TerminalModes::undoBytes() const {
  // Input modes first: the keyboard protocol keeps its flags per screen.
  return (modesOff_ ? std::string() : inputModesUndo()) + screenUndo_ + clear_;
}

void TerminalModes::armEmergency() const {
  if (haveSavedModes_ && guarded_ && armed_) armEmergencyRestore(savedModes_, undoBytes());
}

bool TerminalModes::foreground() {
  return programOwnsTerminal();
}

void TerminalModes::disarm() {
  armed_ = false;
  disarmEmergencyRestore();
}

void TerminalModes::suspend() {
  disarm();
  suspended_ = true;
}

void TerminalModes::resume() {
  // The shell took the terminal at the stop and the program was continued
  // in the background; an end that waits is acted on at once.
  if (!foreground() && pendingEnd() == 0) ::raise(SIGTTOU);
  if (!foreground()) {
    undoInputModes();
    disarm();
    suspended_ = true;
    return;
  }
  keyboard_.takeAgain();
  if (haveRawModes_) tcsetattr(STDIN_FILENO, TCSANOW, &rawModes_);
  if (!suspended_) undoInputModes();
  suspended_ = false;
  // Once the next show is back on the full screen, whose flags the keyboard
  // protocol keeps apart from the shell's.
  modesOff_ = true;
  armed_ = true;
  armEmergency();
}

void TerminalModes::giveBack() const {
  keyboard_.giveBack();
  if (foreground()) {
    if (haveSavedModes_) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes_);
    // What was typed for the program (a key's release in flight) must not reach the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  emergencyGivenBack();
}

void TerminalModes::end() {
  keyboard_.leave();
  // No handler may write to the socket once it is closed (its number taken again).
  setEmergencyGuardian(-1);
  guardian_.reset();
  guarded_ = false;
  armed_ = false;
  if (savedStandardError_ >= 0) {
    dup2(savedStandardError_, STDERR_FILENO);
    close(savedStandardError_);
    savedStandardError_ = -1;
  }
}

}  // namespace tastenmeister
