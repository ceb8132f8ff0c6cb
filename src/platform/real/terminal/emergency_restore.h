#pragma once

#include <termios.h>

#include <string_view>

namespace tastenmeister {

// Giving the terminal back from a signal handler, where the ordinary way
// (ncurses, the heap) cannot run: only async-signal-safe calls on state that
// was set beforehand. Used for crashes and for an end that the program's
// own loop does not reach in time.

// What a handler restores: the modes of standard input, and the bytes that
// undo the screen modes in force (alternate screen, mouse reporting...).
// Called again whenever those change; undo bytes beyond 1 KB are cut.
void armEmergencyRestore(const termios& modes, std::string_view undoBytes);
// The terminal is given back (or was never taken): nothing to restore.
void disarmEmergencyRestore();
// In a signal handler: restores once when armed, never blocking on output.
void emergencyRestore() noexcept;

}  // namespace tastenmeister
