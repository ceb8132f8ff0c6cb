/*
 * Converts text between CP437 bytes and UTF-8, with Unicode code points as the step in between.
 * Going out, two glyph tables indexed by byte give the code point and appendUtf8 encodes it;
 * coming in, decodeUtf8 takes one character off the front and a hash map built from the same
 * tables gives the byte. Code points below 128 bypass that map, so ASCII stays itself in both text
 * conversions. Input that is malformed or has no byte is dropped without an error.
 */
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

namespace tastenmeister {

namespace {

// Glyphs of bytes 0-31: byte 0 is blank, the others the familiar pictures.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char32_t kGlyph127 = 0x2302;

// Indexed by byte minus 128, so the order is fixed: byte 132 is entry 4, 0x00E4.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    // 128
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 144
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 160
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 176
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510,
    // 192
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567,
    // 208
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588,
    0x2584, 0x258C, 0x2590, 0x2580,
    // 224
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229,
    // 240
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

// Built once, on the first call, and never freed, so the reference stays good even while other
// static objects are being destroyed.
const std::unordered_map<char32_t, uint8_t>& reverseMap() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, uint8_t>();
    // Starts at 1 because byte 0 shows as a space, which belongs to byte 32.
    for (int b = 1; b < 32; ++b) m->emplace(kLowGlyphs[static_cast<size_t>(b)], b);
    m->emplace(kGlyph127, 127);
    for (int b = 128; b < 256; ++b) m->emplace(kHighGlyphs[static_cast<size_t>(b - 128)], b);
    // Common look-alikes that keyboards and editors produce.
    m->emplace(0x03B2, 225);  // Greek beta for sharp s
    m->emplace(0x2211, 228);  // n-ary sum for Sigma
    return m;
  }();
  return *map;
}

}  // namespace

char32_t cp437ToUnicode(uint8_t b) {
  if (b < 32) return kLowGlyphs[b];
  if (b < 127) return b;
  if (b == 127) return kGlyph127;
  return kHighGlyphs[static_cast<size_t>(b - 128)];
}

std::optional<uint8_t> unicodeToCp437(char32_t c) {
  // The pictures of bytes 1-31 and 127 lie above this range, so they still reach the map: 0x266A
  // gives 13.
  if (c < 128) return static_cast<uint8_t>(c);
  const auto& map = reverseMap();
  auto it = map.find(c);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: the full block 0x2588 becomes E2 96 88.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    auto b = static_cast<uint8_t>(ch);
    // Going through the table, a line feed (10) would turn into the picture 0x25D9.
    appendUtf8(out, b < 128 ? char32_t{b} : cp437ToUnicode(b));
  }
  return out;
}

std::optional<Utf8Char> decodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  auto byteAt = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t lead = byteAt(0);
  if (lead < 0x80) return Utf8Char{lead, 1};
  int length;
  char32_t value;
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // Checked before the loop, which reads up to length - 1 bytes past the lead.
  if (bytes.size() < static_cast<size_t>(length)) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    uint8_t next = byteAt(static_cast<size_t>(i));
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // Each length must be needed: C1 81 decodes to 0x41, below 0x80, and is refused. Surrogates and
  // values past 0x10FFFF are no characters either.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Char{value, length};
}

std::string utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    auto decoded = decodeUtf8(utf8);
    if (!decoded) {
      // Only one byte is skipped, so a good character right after a broken one survives: C3 41
      // still yields 41.
      utf8.remove_prefix(1);
      continue;
    }
    if (auto byte = unicodeToCp437(decoded->codePoint)) out.push_back(static_cast<char>(*byte));
    utf8.remove_prefix(static_cast<size_t>(decoded->length));
  }
  return out;
}

}  // namespace tastenmeister
