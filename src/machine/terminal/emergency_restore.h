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
// The bytes at the end of every undo that clear the screen (a terminal
// without an alternate screen), left out while the terminal is another
// process group's; before the first arm.
void setEmergencyScreenClear(std::string_view bytes);
// What a handler restores: the modes of standard input, and the bytes that
// undo the screen modes in force (alternate screen, mouse reporting...).
// Called again whenever those change; undo bytes beyond 1 KB are cut.
void armEmergencyRestore(const termios& modes, std::string_view undoBytes);
// The program gives the terminal back itself now: no handler restores.
void disarmEmergencyRestore();
// It has given it back: nor does the guardian.
void emergencyGivenBack();
// In a signal handler: restores once when armed, never blocking on output
// nor stopped by SIGTTOU, and discards the terminal's pending input. While
// the terminal is another process group's (the shell took it at a stop),
// only the undo of the program's own modes goes out: the shell's terminal
// settings, its pending input and its screen stay as they are.
void emergencyRestore() noexcept;
// Whether the program's process group is the terminal's foreground group,
// or no group can be (the terminal is not the controlling one, which no
// shell can take). Async-signal-safe.
bool programOwnsTerminal() noexcept;

// The Linux console's keyboard mode to put back first (-1: none, the
// keyboard is as it was); told to the guardian too.
void armEmergencyKeyboardMode(int mode);

}  // namespace tastenmeister
