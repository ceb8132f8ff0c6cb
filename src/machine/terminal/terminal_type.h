#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tastenmeister {

// Throws std::runtime_error with a German message when standard input or
// output is not a terminal (a pipe, a file, ssh without -t).
void requireInputAndOutputAreTerminals();

// The error for a terminal that no terminfo entry can drive.
std::runtime_error terminalRefusal();

// A string capability of the current terminfo entry; empty when it has none.
std::string terminfoString(const char* capability);

// The terminfo entry to drive the terminal with: TERM's own (xterm's when TERM
// is unset or unknown), or its family's 256-colour entry where TERM's lists
// only eight colours but the family knows the bright colour codes. Throws
// std::runtime_error with a German message when the entry cannot address the
// cursor (TERM=dumb). Loads entries only to look at them; writes nothing.
std::string chooseTerminalType();

// The entry with the bright colour codes for an eight-colour entry of the
// xterm, screen, tmux, rxvt or VTE families; empty for any other name.
std::string brightColourEntry(std::string_view term);

}  // namespace tastenmeister
