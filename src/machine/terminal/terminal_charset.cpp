/*
 * Settles the locale's character set and converts text between it and UTF-8. chooseCharset comes
 * first, since the conversions follow whatever LC_CTYPE is then in force. Glyphs a single-byte set
 * lacks can be drawn with the letters lineDrawingFor finds.
 */
#include "machine/terminal/terminal_charset.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "platform/cp437.h"

namespace tastenmeister {

namespace {

bool utf8Locale() {
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The C and POSIX locales' set: it says nothing about the terminal.
bool asciiLocale() {
  return std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0;
}

}  // namespace

Charset chooseCharset() {
  std::setlocale(LC_CTYPE, "");
  // Where C.UTF-8 is not installed this call changes nothing, and the single-byte test below then
  // gives kEightBit.
  if (asciiLocale()) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (utf8Locale()) return Charset::kUtf8;
  if (MB_CUR_MAX == 1) return Charset::kEightBit;
  std::string message = "Der Zeichensatz " + std::string(nl_langinfo(CODESET)) +
                        " wird nicht unterstützt. Bitte eine UTF-8-Locale wählen, etwa "
                        "LANG=de_DE.UTF-8.";
  // Only after the message has taken the set's name, which this call changes; textForLocale then
  // writes the text for the C locale.
  std::setlocale(LC_CTYPE, "C");
  throw std::runtime_error(textForLocale(message));
}

std::string textForLocale(std::string_view utf8) {
  if (utf8Locale()) return std::string(utf8);
  std::string text;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  while (!utf8.empty()) {
    std::optional<Utf8Char> next = decodeUtf8(utf8);
    size_t length =
        std::wcrtomb(bytes, next ? static_cast<wchar_t>(next->codePoint) : L'?', &state);
    if (length == static_cast<size_t>(-1)) {
      text += '?';
      // A failed wcrtomb leaves the conversion state unspecified, so the next character starts
      // from a fresh one.
      state = {};
    } else {
      text.append(bytes, length);
    }
    // A malformed sequence is skipped one byte at a time, each giving its own question mark.
    utf8.remove_prefix(next ? static_cast<size_t>(next->length) : 1);
  }
  return text;
}

std::string eightBitToUtf8(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    wchar_t character = 0;
    std::mbstate_t state{};
    char single = static_cast<char>(byte);
    // Latin-1 holds its C1 controls at 128-159, KOI8-R and CP1251 hold characters there.
    if (byte >= 0x80 && std::mbrtowc(&character, &single, 1, &state) == 1 && character >= 0xA0) {
      // In ISO-8859-1 the byte 0xE4 becomes U+00E4, the two bytes C3 A4; 0x85 maps to a control
      // below 0xA0 and is kept as it is.
      appendUtf8(text, static_cast<char32_t>(character));
    } else {
      text += single;
    }
  }
  return text;
}

char lineDrawingFor(char32_t c) {
  struct Shape {
    const char* glyphs;  // UTF-8
    char letter;
  };
  static constexpr Shape kShapes[] = {
      {"┌╔╒╓", 'l'}, {"┐╗╕╖", 'k'}, {"└╚╘╙", 'm'}, {"┘╝╛╜", 'j'}, {"─═", 'q'},
      {"│║", 'x'},   {"├╠╞╟", 't'}, {"┤╣╡╢", 'u'}, {"┬╦╤╥", 'w'}, {"┴╩╧╨", 'v'},
      {"┼╬╪╫", 'n'}, {"▒▓", 'a'},   {"░", 'h'},    {"█", '0'},    {"∙·", '~'},
      {"°", 'f'},    {"±", 'g'},    {"≤", 'y'},    {"≥", 'z'},    {"π", '{'},
      {"£", '}'},    {"→", '+'},    {"←", ','},    {"↑", '-'},    {"↓", '.'},
  };
  for (const Shape& shape : kShapes) {
    std::string_view glyphs = shape.glyphs;
    // Walks the string glyph by glyph, as each takes several bytes: U+2554 (╔) matches the second
    // one of the first shape and gives 'l'.
    while (!glyphs.empty()) {
      std::optional<Utf8Char> glyph = decodeUtf8(glyphs);
      if (glyph->codePoint == c) return shape.letter;
      glyphs.remove_prefix(static_cast<size_t>(glyph->length));
    }
  }
  return 0;
}

}  // namespace tastenmeister
