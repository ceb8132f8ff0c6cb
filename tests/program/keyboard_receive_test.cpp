/*
 * Tests the mode that reads dots and dashes from the keyboard, beeps for each and shows the letter
 * once a space closes the code. The lookup table is checked alone first; then key scripts run
 * through a simulated platform, with the panel and the tones turned into strings so that one table
 * row can hold both.
 */
#include "program/receiving/keyboard_receive.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"
#include "program/receiving/keyboard_receive_table.h"
#include "program/sending/morse_code_table.h"
#include "sim/mode_rig.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

using namespace std::string_literals;

std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// The panel rows 7-22 as text, trailing blanks and empty rows at the end left off.
std::string panelText(const TextScreen& screen) {
  std::string text;
  for (int row = 7; row <= 22; ++row) {
    std::string line = cellsText(screen, row, 6, 75);
    // On a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

// The closing space belongs to the lookup key, so ".-" alone finds nothing and " " by itself is
// the space character.
TEST(ReceiveTable, HoldsLettersDigitsAndTheSpaceOnly) {
  struct Case {
    std::string code;
    std::optional<uint8_t> character;
  };
  const Case cases[] = {
      {".- ", 'A'},
      {"--.. ", 'Z'},
      {"----- ", '0'},
      {"----. ", '9'},
      {" ", ' '},
      {".-", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {".-.-.- ", std::nullopt},  // full stop
      {".-.- ", std::nullopt},    // ä
      {"...---... ", std::nullopt},
      {".- \b", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.character, receivedCharOf(c.code)) << c.code;
}

TEST(KeyboardReceive, DrawsItsScreen) {
  SimPlatform platform;
  ModeRig rig{platform};
  // Starts away from the corner so that the cursor check shows the mode moving it to column 6, row
  // 7.
  rig.panel = {40, 20};
  platform.key(key::kEsc);
  runKeyboardReceive(rig.context);
  EXPECT_EQ("╡ \".\" oder \"-\" drücken, LEER = nächstes Zeichen ╞",
            cellsText(platform.screen(), 6, 17, 65));
  EXPECT_EQ("Die eingegebenen Morsezeichen werden in Klartext übersetzt und gepiept.",
            cellsText(platform.screen(), 24, 6, 76));
  EXPECT_EQ(11, platform.screen().at(6, 24).foreground);
  EXPECT_EQ(6, platform.screen().cursorColumn());
  EXPECT_EQ(7, platform.screen().cursorRow());
}

TEST(KeyboardReceive, KeyScriptsGivePanelAndTones) {
  struct Case {
    const char* name;
    std::string keys;
    std::string panel;
    std::string tones;  // "." a 200 ms beep, "-" a 600 ms beep
    // Keys still unread when the mode ends: in ".-\r.- " Enter is obeyed inside the code, and the
    // three after it remain.
    size_t keysLeft = 0;
  };
  std::string alphabet;
  std::string everyCode;
  // The s suffix keeps the literal's closing zero out of the loop.
  for (char c : "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"s) {
    std::string code(internationalCodeOf(static_cast<uint8_t>(c)));
    alphabet += c;
    everyCode += code;
  }
  std::string typedAlphabet;
  for (char c : alphabet) typedAlphabet += std::string(internationalCodeOf(c)) + " ";

  // The panel is 70 columns by 16 rows, 1120 cells. The 71st T therefore goes to the second row,
  // and after 1120 E the next letter finds the panel cleared and stands alone.
  const Case cases[] = {
      {"a code closed by the space", ".- \r", "A", ".-"},
      {"every letter and digit", typedAlphabet + "\x1b", alphabet, everyCode},
      {"a lone space moves one cell", " .- \r", " A", ".-"},
      {"an unknown code shows nothing", "...---... .- \r", "A", "...---....-"},
      {"a letter inside a code", ".a- - \r", "T", ".--"},
      {"Backspace does not edit", ".\b- - \r", "T", ".--"},
      {"Enter in a code ends at once", ".-\r.- ", "", ".-", 3},
      {"Esc in a code ends at once", "-\x1b-", "", "-", 1},
      {"an extended key in a code", ".-\0H \r"s, "", ".-"},
      {"scan code 32 closes a code", "\0 .- \r"s, "A", ".-"},
      {"scan code 13 ends the mode", "\0\r.- "s, "", "", 3},
      {"a full code drops its closing space", repeat(".", 300) + " . \r", "E", repeat(".", 301)},
      {"the panel wraps", repeat("- ", 71) + "\r", std::string(70, 'T') + "\nT", repeat("-", 71)},
      {"a full panel is cleared", repeat(". ", 1120) + "- \r", "T", repeat(".", 1120) + "-"},
  };
  for (const Case& c : cases) {
    SimPlatform platform;
    ModeRig rig{platform};
    rig.params.toneHz = 750;
    platform.keys(c.keys);
    // Reading past the end of the script throws, so this catches a mode that misses its ending
    // key.
    ASSERT_NO_THROW(runKeyboardReceive(rig.context)) << c.name;

    EXPECT_EQ(c.panel, panelText(platform.screen())) << c.name;
    std::string tones;
    for (const Tone& tone : platform.tones()) {
      EXPECT_EQ(750, tone.hertz) << c.name;
      // The ? makes a beep of any other length fail the comparison.
      tones += tone.length == 200 ? '.' : tone.length == 600 ? '-' : '?';
    }
    EXPECT_EQ(c.tones, tones) << c.name;
    EXPECT_EQ(c.keysLeft, platform.keysLeft()) << c.name;
  }
}

}  // namespace
}  // namespace tastenmeister
