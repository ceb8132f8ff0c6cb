/*
 * Runs the whole program against keys queued beforehand, then looks at the screen, the tones and
 * the saved settings. The queue must be complete before runProgram starts, since the call returns
 * only when Esc leaves the form. If the keys run out first, ScriptEnded comes out of it instead.
 */
#include "program/shell/program.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

class Program : public ::testing::Test {
 protected:
  void down(int times) {
    for (int i = 0; i < times; ++i) platform.extendedKey(scan::kDown);
  }
  std::string cells(int row, int from, int to) const {
    return cellsText(platform.screen(), row, from, to);
  }
  SimPlatform platform;
};

TEST_F(Program, EscInTheFormEndsWithTheFarewellLine) {
  platform.key(key::kEsc);
  EXPECT_EQ(0, runProgram(platform));
  EXPECT_EQ("              Danke, dass Sie mit dem Tastenmeister morsen lernen!              ",
            rowText(platform.screen(), 2));
  EXPECT_EQ(1, platform.screen().at(1, 2).background);
  EXPECT_EQ(15, platform.screen().at(1, 2).foreground);
  EXPECT_EQ(0, platform.screen().at(1, 3).background);
  EXPECT_EQ(' ', platform.screen().at(1, 1).glyph);
  EXPECT_EQ(3, platform.screen().cursorRow());
}

TEST_F(Program, TypingModeRunsWithTheFormsTimingAndReturnsToRowOne) {
  down(10);
  platform.keys("\re");
  platform.key(key::kEsc);  // leaves the typing mode
  // Set anew at each read that finds the queue empty, so the last read, back in the form, decides.
  // Form row 1 stands on screen row 7 and row 11 on screen row 17, hence the marker checks.
  bool mainScreenBack = false;
  platform.onReadKey = [&] {
    if (platform.keysLeft() == 0) {
      mainScreenBack = platform.screen().at(8, 7).glyph == '>' &&
                       platform.screen().at(8, 17).glyph == ' ' &&
                       cells(24, 17, 65) == "zu morsen. Ungültige Zeichen werden übersprungen.";
    }
  };
  EXPECT_THROW(runProgram(platform), ScriptEnded);
  EXPECT_TRUE(mainScreenBack);
  // Arrows and Enter on the command row sound nothing; "e" is a 455 ms dot at 900 Hz.
  ASSERT_EQ(1u, platform.tones().size());
  EXPECT_EQ(900, platform.tones().back().hertz);
  EXPECT_EQ(455, platform.tones().back().length);
}

TEST_F(Program, ChangedSpeedAndPitchTakeEffectAtOnce) {
  down(1);
  platform.keys("50");
  platform.extendedKey(scan::kDown);  // commits the speed
  down(7);
  // The first Enter commits the pitch and moves to row 11, the second starts the mode there.
  platform.keys("440\r\r");  // pitch, then Enter on "Eigene Zeichen"
  platform.keys("e");
  platform.key(key::kEsc);
  platform.key(key::kEsc);
  EXPECT_EQ(0, runProgram(platform));
  // The last tone is the one for "e", whatever the form sounded before it.
  const Tone& dot = platform.tones().back();
  EXPECT_EQ(440, dot.hertz);
  EXPECT_EQ(350, dot.length);  // 35 steps of 10 ms
  EXPECT_EQ("C:\\\r\n50\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n440\r\n",
            platform.files().read("morsinit.txt"));
}

}  // namespace
}  // namespace tastenmeister
