#pragma once

#include <string>

namespace tastenmeister::report_bytes {

// What the program sends a terminal for the Morse key, byte for byte: the
// tests of the key reports and those of the program in a terminal pin the
// same bytes.

// Reports of mouse button presses and releases (1000), in the SGR form (1006).
inline const std::string kMouseButtonsOn = "\x1b[?1000h";
inline const std::string kMouseButtonsOff = "\x1b[?1000l";
inline const std::string kMouseOn = kMouseButtonsOn + "\x1b[?1006h";
inline const std::string kMouseOff = "\x1b[?1006l" + kMouseButtonsOff;

// The kitty keyboard protocol: its query, the flags the program pushes (event
// types, all keys as escape codes, their text), the start of any push, and
// the pop.
inline const std::string kKeyboardQuery = "\x1b[?u";
inline const std::string kKeyboardPush = "\x1b[>26u";
inline const std::string kAnyKeyboardPush = "\x1b[>";
inline const std::string kKeyboardPop = "\x1b[<u";

// Bracketed paste, on for the whole run; not the Morse key's, but undone the same way.
inline const std::string kBracketedPasteOn = "\x1b[?2004h";
inline const std::string kBracketedPasteOff = "\x1b[?2004l";

}  // namespace tastenmeister::report_bytes
