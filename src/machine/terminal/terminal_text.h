#pragma once

#include <string>

#include "platform/text_screen.h"

namespace tastenmeister {

// The terminal's ANSI colour (0-15) for PC text colour pc (0-15): the PC
// counts blue, green, cyan, red; ANSI counts red, green, yellow, blue.
int ansiColour(int pc);

// The rows of screen from its first to its last row that holds anything but
// black blanks, as UTF-8 text with ANSI colour codes, each row ending with a
// colour reset and CR LF. What stays in the terminal after the program ends.
std::string screenAsAnsiText(const TextScreen& screen);

}  // namespace tastenmeister
