/*
 * Checks the text rules of the settings file in memory, without a platform or a folder.
 * parseSettingsText takes the bytes whole, while SettingsTextReader takes them in pieces and tells
 * after each whether it wants more. Both must give the same ten texts, and formatSettingsText must
 * write them so that they read back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "program/shell/settings_file_text.h"

namespace tastenmeister {
namespace {

std::string crlfLines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

const SettingsLines kDefaults = {"C:\\", "35",  "35",  "150", "30",
                                 "150",  "250", "350", "450", "900"};

struct ReadCase {
  const char* name;
  std::string bytes;
  // Texts not listed are empty strings, so a short list also states that the later lines stay
  // empty.
  SettingsLines expected;
};

TEST(SettingsText, ReadsTenTextsByTheLineRules) {
  const std::string a100(100, 'A');
  const std::string a80(80, 'A');
  // 37 bytes in all, below the limit of 80, so the text comes back uncut.
  const std::string lfOnly = "C:\\\n35\n35\n150\n30\n150\n250\n350\n450\n900\n";
  // In the cut LF-only case 50 + 1 + 29 = 80 bytes remain. "15\x1a" is split from the 0 after it
  // because a hex escape would take that digit in as well.
  const ReadCase cases[] = {
      {"defaults", crlfLines({"C:\\", "35", "35", "150", "30", "150", "250", "350", "450", "900"}),
       kDefaults},
      {"line of 100 characters keeps its first 80, the next line is read normally",
       crlfLines({a100, "35", "x"}),
       {a80, "35", "x"}},
      {"exactly 80 characters before the CR", crlfLines({a80, "35"}), {a80, "35"}},
      {"LF alone is text: one line", lfOnly, {lfOnly}},
      {"an LF-only line longer than 80 is cut, no further line",
       std::string(50, 'b') + "\n" + std::string(50, 'c') + "\n",
       {std::string(50, 'b') + "\n" + std::string(29, 'c')}},
      {"byte 26 in line 4 ends the reading",
       "C:\\\r\n35\r\n35\r\n15\x1a"
       "0\r\n30\r\n150\r\n",
       {"C:\\", "35", "35", "15"}},
      {"byte 26 in the skipped rest of a long line ends the reading",
       a100 + "\x1a\r\n35\r\n",
       {a80}},
      {"more than ten lines: the rest is ignored",
       crlfLines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}),
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"fewer lines leave the rest empty", crlfLines({"D:\\", "50", "40"}), {"D:\\", "50", "40"}},
      {"last line without its line end", "a\r\nb", {"a", "b"}},
      {"empty file", "", {}},
      {"CR alone ends a line; only one LF after it is skipped",
       "a\rb\r\n\nc\r\n",
       {"a", "b", "\nc"}},
      {"empty lines stay empty, later lines keep their place", "\r\n\r\n7\r\n", {"", "", "7"}},
      {"bytes above 127 and byte 0 are text",
       std::string("\x81\x00\xe1\r\n", 5),
       {std::string("\x81\x00\xe1", 3)}},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(c.expected, parseSettingsText(c.bytes)) << c.name;
    // Read as a file comes, in pieces: byte by byte gives the same texts.
    SettingsTextReader pieces;
    // Byte by byte, a CR and its LF come in separate calls, so the reader must remember the CR.
    // The loop ends early once feed wants no more.
    for (size_t i = 0; i < c.bytes.size() && pieces.feed(c.bytes.substr(i, 1)); ++i) {
    }
    EXPECT_EQ(c.expected, pieces.lines()) << c.name << " (byte by byte)";
  }
}

TEST(SettingsText, AsksForNoMoreOnceTheTenTextsAreComplete) {
  SettingsTextReader reader;
  EXPECT_TRUE(reader.feed(crlfLines({"1", "2", "3", "4", "5", "6", "7", "8", "9"})));
  // 100,000 characters don't complete the tenth line; only its CR does, so the reader still asks
  // for more here.
  EXPECT_TRUE(reader.feed(std::string(100'000, 'x')));  // a long tenth line, skipped
  EXPECT_FALSE(reader.feed("\r\n11\r\n"));
  EXPECT_EQ(std::string(80, 'x'), reader.lines()[9]);
}

TEST(SettingsText, WritesEachTextThenCrLf) {
  SettingsLines lines = kDefaults;
  lines[1] = "50";
  lines[3] = "";
  lines[9] = std::string(80, 'z');
  EXPECT_EQ(
      crlfLines({"C:\\", "50", "35", "", "30", "150", "250", "350", "450", std::string(80, 'z')}),
      formatSettingsText(lines));
  // The round trip holds because no text is longer than 80 characters or contains a CR or byte 26.
  EXPECT_EQ(lines, parseSettingsText(formatSettingsText(lines)));
}

}  // namespace
}  // namespace tastenmeister
