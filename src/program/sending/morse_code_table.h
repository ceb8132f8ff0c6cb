#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tastenmeister {

// The code string of an (upper-cased) CP437 character: "." dot, "-" dash,
// "," punctuation pause, ":" sentence pause, " " word gap. Empty when the
// character has no code.
std::string_view morseCodeOf(uint8_t character);

// The International Morse code of a letter A-Z or digit 0-9 in dots and dashes,
// empty for anything else. The receiving modes build their tables from it.
std::string_view internationalCodeOf(uint8_t character);

// The letter (A-Z) or digit whose International Morse code is exactly code;
// nothing for any other code, the empty one included.
std::optional<uint8_t> characterOfCode(std::string_view code);

}  // namespace tastenmeister
