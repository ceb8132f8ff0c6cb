#pragma once

#include <cstdint>
#include <string_view>

namespace tastenmeister {

// The code string of an (upper-cased) CP437 character: "." dot, "-" dash,
// "," punctuation pause, ":" sentence pause, " " word gap. Empty when the
// character has no code.
std::string_view morseCodeOf(uint8_t character);

// The International Morse code of a letter A-Z or digit 0-9 in dots and dashes,
// empty for anything else. The receiving modes build their tables from it.
std::string_view internationalCodeOf(uint8_t character);

}  // namespace tastenmeister
