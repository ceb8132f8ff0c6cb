#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tastenmeister {

enum class Charset : uint8_t {
  kUtf8,      // every glyph as its Unicode character
  kEightBit,  // a single-byte set: what it lacks comes from the line-drawing set or shows as ?
};

// Sets the character set the screen is drawn in from the user's locale: its
// own when it is UTF-8 or a single-byte set such as ISO-8859-1; C.UTF-8 when
// the locale names no set (C, POSIX, none). Throws std::runtime_error with a
// German message for any other multi-byte set.
Charset chooseCharset();

// UTF-8 text in the current locale's character set, each character it lacks as ?.
std::string textForLocale(std::string_view utf8);

// What a terminal in the locale's single-byte set sent, as UTF-8: each byte
// the set holds as a character becomes that character; ASCII, the set's
// controls (the C1 controls of the ISO 8859 sets at 128-159) and bytes it
// lacks stay as they are.
std::string eightBitToUtf8(std::span<const uint8_t> bytes);

// The letter of the terminal's line-drawing set (terminfo's acsc) whose
// glyph comes closest to c, double lines drawn single; 0 when none does.
char lineDrawingFor(char32_t c);

}  // namespace tastenmeister
