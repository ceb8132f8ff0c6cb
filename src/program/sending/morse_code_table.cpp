/*
 * Turns CP437 characters into strings of timing symbols and finds the letter or digit for a given
 * code. morseCodeOf handles punctuation and the German letters itself and leaves the rest to
 * internationalCodeOf, which indexes the two constant tables. characterOfCode searches through
 * that same function, so both directions share one set of codes.
 */
#include "program/sending/morse_code_table.h"

#include <array>

namespace tastenmeister {

namespace {

constexpr std::array<std::string_view, 26> kLetters = {
    ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
    ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
    "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};

constexpr std::array<std::string_view, 10> kDigits = {"-----", ".----", "..---", "...--", "....-",
                                                      ".....", "-....", "--...", "---..", "----."};

}  // namespace

std::string_view internationalCodeOf(uint8_t character) {
  // Lower-case letters end up with the empty code, so playChar folds the case before it looks a
  // character up.
  if (character >= 'A' && character <= 'Z') return kLetters[character - 'A'];
  if (character >= '0' && character <= '9') return kDigits[character - '0'];
  return {};
}

std::optional<uint8_t> characterOfCode(std::string_view code) {
  for (uint8_t c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    if (internationalCodeOf(c) == code) return c;
  }
  return std::nullopt;
}

std::string_view morseCodeOf(uint8_t character) {
  switch (character) {
    case '.':
    case '!':
    case '?':
      return ":";
    case ',':
    case '-':
    case ':':
    case ';':
      return ",";
    // The blank makes playChar wait wordGap plus elementGap, so 132 sounds as dot, dash, a long
    // pause, dot.
    case 132:  // ä
    case 142:  // Ä
      return ".- .";
    case 148:  // ö
    case 153:  // Ö
      return "--- .";
    case 129:  // ü
    case 154:  // Ü
      return "..- .";
    case 225:  // ß
      return "... ...";
    default:
      return internationalCodeOf(character);
  }
}

}  // namespace tastenmeister
