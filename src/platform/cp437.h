#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tastenmeister {

// The capital of an ASCII letter a-z; every other byte, umlauts among them,
// stays as it is (the Morse code table and the exam know capitals only).
constexpr uint8_t upperCaseAscii(uint8_t b) {
  return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 'a' + 'A') : b;
}

// The Unicode character that CP437 byte b shows on screen: box drawing,
// umlauts, and the pictures of the control bytes 1-31 and 127. Byte 0 shows
// as a space.
char32_t cp437ToUnicode(uint8_t b);

// The CP437 byte for a Unicode character, or nothing when it has none.
// ASCII (controls included) maps to itself.
std::optional<uint8_t> unicodeToCp437(char32_t c);

// Appends the UTF-8 form of c.
void appendUtf8(std::string& out, char32_t c);

// CP437 bytes to UTF-8 text, each byte as the character it shows; ASCII control
// bytes stay as they are (file names typed in the form may hold any byte).
std::string cp437ToUtf8(std::string_view cp437);

// UTF-8 text to CP437 bytes; characters without a CP437 form and invalid
// bytes are left out. The program's built-in texts are written this way.
std::string utf8ToCp437(std::string_view utf8);

// Decodes one UTF-8 character from the front of bytes: its code point and
// length, or nothing when the bytes are no valid (shortest-form) UTF-8.
struct Utf8Char {
  char32_t codePoint;
  int length;
};
std::optional<Utf8Char> decodeUtf8(std::string_view bytes);

}  // namespace tastenmeister
