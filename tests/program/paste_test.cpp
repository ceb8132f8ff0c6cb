// A paste in every mode that reads keys: each mode takes the same keys as if
// they had been typed one by one, however long the paste; a key typed during
// it ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/type_ahead.h"
#include "program/receiving/keyboard_receive.h"
#include "program/sending/typing_mode.h"
#include "program/shell/program.h"
#include "sim/default_timing.h"
#include "sim/mode_rig.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

struct PasteCase {
  const char* mode;
  // The form row: a field, or the command row that starts the mode.
  int row;
  // CP437 key codes, longer than the keyboard buffer.
  std::string text;
  // The mode decodes keys as Morse signals, by their times: its screen differs.
  bool timed = false;
};

// A Windows path of 40 characters with umlauts (CP437 ü 129, ö 148).
const std::string kPath =
    "D:\\Kurse\\Morsen\\Lektion zw\x94lf\\\x81"
    "bung 3.txt";

const PasteCase kCases[] = {
    // Copied with its line end, which commits the entry.
    {"Datei", 1, kPath + "\r"},
    {"EigeneZeichen", 11, "Der Hund l\x84uft schnell, 73!\r"},
    {"Empfangen", 12, ".- -... -.-. -.. . ..-. --. .... "},
    // The last key, l, starts the transcript.
    {"Echtzeitmorsen", 14, "abcdefghijkmnopqrstuvwxyzl", true},
    {"Pruefung", 15, "ETAOINSHRDLUCMFWYPVBGKQJXZ"},
};

void PrintTo(const PasteCase& c, std::ostream* os) {
  *os << c.mode;
}

// What a run left: the tones heard (without their times), the screen, the settings saved.
struct Outcome {
  std::vector<std::pair<int, int64_t>> tones;
  std::vector<std::string> rows;
  std::string settings;
  bool transcript = false;
};

// The program from its start: into the mode, the text, then Esc and Esc long
// after (out of the mode, out of the program).
Outcome run(const PasteCase& c, bool pasted) {
  SimPlatform platform;
  platform.files().write("p.txt", "Hallo Welt.");
  platform.files().write("test.txt", "");
  platform.boundTypeAhead();
  int64_t at = 0;
  // The file to play named in "Datei:", then down to the command row: one
  // key a second, after the form's tone for the one before.
  if (c.row != 1) {
    for (char code : std::string("p.txt")) platform.key(static_cast<uint8_t>(code), at += 1000);
    for (int row = 1; row < c.row; ++row) platform.extendedKey(scan::kDown, at += 1000);
    platform.key(key::kEnter, at += 1000);
  }
  // Typed slowly: each key long after the one before, when the mode waits for it.
  constexpr int64_t kSlow = 600'000;
  if (pasted) {
    platform.paste(c.text, at += kSlow);
  } else {
    for (char code : c.text) platform.key(static_cast<uint8_t>(code), at += kSlow);
  }
  int64_t end = static_cast<int64_t>(c.text.size() + 2) * kSlow;
  platform.key(key::kEsc, end);
  platform.key(key::kEsc, end + kSlow);
  platform.key(key::kEsc, end + 2 * kSlow);
  Outcome outcome;
  // The mode's screen (its frame's title on row 6) as it takes its last key.
  platform.onReadKey = [&] {
    if (rowText(platform.screen(), 6).find("╞") == std::string::npos) return;
    outcome.rows.clear();
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      outcome.rows.push_back(rowText(platform.screen(), row));
    }
  };
  try {
    runProgram(platform);
  } catch (const ScriptEnded&) {
  }
  for (const Tone& tone : platform.tones()) outcome.tones.emplace_back(tone.hertz, tone.length);
  outcome.settings = platform.files().read("morsinit.txt");
  outcome.transcript = std::filesystem::exists(platform.folder() / "morse.log");
  return outcome;
}

class PasteInEveryMode : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteInEveryMode, TakesTheKeysAsIfTypedOneByOne) {
  const PasteCase& c = GetParam();
  ASSERT_GT(c.text.size(), 15u);
  Outcome typed = run(c, false);
  Outcome pasted = run(c, true);
  EXPECT_EQ(typed.tones, pasted.tones);
  EXPECT_EQ(typed.settings, pasted.settings);
  EXPECT_EQ(typed.transcript, pasted.transcript);
  EXPECT_EQ(c.timed, pasted.transcript);
  ASSERT_EQ(c.row == 1, pasted.rows.empty());
  ASSERT_EQ(typed.rows.size(), pasted.rows.size());
  if (c.timed) return;
  for (size_t row = 0; row < typed.rows.size(); ++row) {
    EXPECT_EQ(typed.rows[row], pasted.rows[row]) << "row " << row + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PasteInEveryMode, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PasteCase>& c) { return c.param.mode; });

struct EscCase {
  const char* mode;
  void (*run)(ModeContext&);
  // 480 keys of the same sign, and what a key of it sounds for.
  char key;
  // The tones sounded: the one still sounding when Esc comes a second into the paste.
  size_t tones;
  // The panel's first cells, where typed keys show (in "Empfangen" only letters).
  const char* panel;
};

void PrintTo(const EscCase& c, std::ostream* os) {
  *os << c.mode;
}

// An e is a dot of 455 ms and the gaps after it, 2.8 s in all: the first is
// still sounding as the Esc comes. A dash in "Empfangen" is a beep of 600 ms:
// the second one is.
const EscCase kEscCases[] = {
    {"EigeneZeichen", runTypingMode, 'e', 1, "e←  "},
    {"Empfangen", runKeyboardReceive, '-', 2, "    "},
};

class EscDuringAPaste : public testing::TestWithParam<EscCase> {};

// Esc typed a second into a paste: the sign sounding then is the last, the
// pasted key already waiting in the buffer goes with the rest, and no bell rings.
TEST_P(EscDuringAPaste, EndsTheModeAfterTheSignSounding) {
  const EscCase& c = GetParam();
  SimPlatform platform;
  ModeRig rig{platform, kDefaultTiming};
  platform.boundTypeAhead();
  platform.paste(std::string(480, c.key), 0);
  platform.key(key::kEsc, 1000);
  c.run(rig.context);
  EXPECT_EQ(c.tones, platform.tones().size());
  EXPECT_EQ(c.panel, cellsText(platform.screen(), 7, 6, 9));
  EXPECT_EQ(0u, platform.keysLeft());
  EXPECT_EQ(0, platform.beeps());
}

INSTANTIATE_TEST_SUITE_P(Modes, EscDuringAPaste, testing::ValuesIn(kEscCases),
                         [](const testing::TestParamInfo<EscCase>& c) { return c.param.mode; });

// A paste beyond 64 KiB is cut there, with one bell; the keys typed after it count again.
TEST(PasteInTypingMode, ALongerPasteIsCutAt64KiBWithOneBell) {
  SimPlatform platform;
  ModeRig rig{platform, kDefaultTiming};
  platform.boundTypeAhead();
  platform.paste(std::string(TypeAhead::kMaxPaste + 1000, '\x82'), 0);  // é: shown, not sounded
  platform.key('e', 1000);
  platform.key(key::kEsc, 1000);
  size_t keysRead = 0;
  platform.onReadKey = [&] { ++keysRead; };
  runTypingMode(rig.context);
  EXPECT_EQ(TypeAhead::kMaxPaste + 2, keysRead);
  EXPECT_EQ(1u, platform.tones().size());
  EXPECT_EQ(1, platform.beeps());
}

// Datei morsen looks for keys between its signs: it takes every pasted key,
// one at a time, as it would take them typed.
TEST(PasteInFilePlayback, EveryPastedKeyIsTaken) {
  SimPlatform platform;
  std::string text;
  for (int i = 0; i < 50; ++i) text += "Hallo Welt. ";
  platform.files().write("p.txt", text);
  platform.boundTypeAhead();
  int64_t at = 0;
  for (char code : std::string("p.txt")) platform.key(static_cast<uint8_t>(code), at += 1000);
  for (int row = 1; row < 13; ++row) platform.extendedKey(scan::kDown, at += 1000);
  platform.key(key::kEnter, at += 1000);
  // Lower-case letters are no keys of the mode's: they change nothing.
  platform.paste("abcdefghijklmnopqrstuvwxyz", at += 1000);
  platform.key(key::kEsc, at += 600'000);
  size_t keysReadInMode = 0;
  platform.onReadKey = [&] {
    if (rowText(platform.screen(), 6).find("╞") != std::string::npos) ++keysReadInMode;
  };
  EXPECT_THROW(runProgram(platform), ScriptEnded);
  EXPECT_EQ(27u, keysReadInMode);
  EXPECT_EQ(0, platform.beeps());
}

}  // namespace
}  // namespace tastenmeister
