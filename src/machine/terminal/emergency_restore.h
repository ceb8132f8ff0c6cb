#pragma once

#include <termios.h>

#include <string_view>

namespace tastenmeister {

// Giving the terminal back from a signal handler, where the ordinary way
// (ncurses, the heap) cannot run: only async-signal-safe calls on state that
// was set beforehand. Used for crashes and for an end that the program's
// own loop does not reach in time. The same state goes to the guardian
// (terminal_guardian.h), which gives the terminal back when no handler runs.

// Where the guardian listens (-1: there is none); every arm tells it too.
void setEmergencyGuardian(int fd);
// What a handler restores: the modes of standard input, and the bytes that
// undo the screen modes in force (alternate screen, mouse reporting...).
// Called again whenever those change; undo bytes beyond 1 KB are cut.
void armEmergencyRestore(const termios& modes, std::string_view undoBytes);
// The program gives the terminal back itself now: no handler restores.
void disarmEmergencyRestore();
// It has given it back: nor does the guardian.
void emergencyGivenBack();
// In a signal handler: restores once when armed, never blocking on output,
// and discards the terminal's pending input.
void emergencyRestore() noexcept;

// The Linux console's keyboard mode to put back first (-1: none, the
// keyboard is as it was); told to the guardian too.
void armEmergencyKeyboardMode(int mode);

}  // namespace tastenmeister
