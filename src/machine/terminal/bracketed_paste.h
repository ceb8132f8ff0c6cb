#pragma once

#include <string_view>

namespace tastenmeister {

// Bracketed paste: while it is on, the terminal sends pasted text between
// CSI 200 ~ and CSI 201 ~, so that a paste is told from keys typed. It is on
// while the program runs and undone on every way out, as the other input
// modes are; terminals that do not know it ignore both.
inline constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";

}  // namespace tastenmeister
