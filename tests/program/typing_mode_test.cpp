#include "program/sending/typing_mode.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"
#include "sim/default_timing.h"
#include "sim/mode_rig.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

class TypingMode : public ::testing::Test {
 protected:
  void run() { runTypingMode(rig.context); }
  const Cell& cell(int x, int y) const { return platform.screen().at(x, y); }

  SimPlatform platform;
  ModeRig rig{platform, kDefaultTiming};
};

TEST_F(TypingMode, DrawsItsScreenAndEchoesEscBeforeEnding) {
  platform.key(key::kEsc);
  run();
  EXPECT_EQ("╡ Buchstaben drücken: ([Esc]=Ende) ╞", cellsText(platform.screen(), 6, 23, 58));
  EXPECT_EQ("Eingegebene Buchstaben werden gemorst.", cellsText(platform.screen(), 24, 22, 59));
  EXPECT_EQ(11, cell(22, 24).foreground);
  EXPECT_EQ(201, cell(5, 6).glyph);
  EXPECT_EQ(188, cell(76, 23).glyph);
  EXPECT_EQ(27, cell(6, 7).glyph);
  EXPECT_EQ(14, cell(6, 7).foreground);
  EXPECT_EQ(7, rig.panel.x);
  EXPECT_EQ(27, rig.lastPlayedChar);
  EXPECT_TRUE(platform.tones().empty());
}

TEST_F(TypingMode, TypedKeysAreShownAndSoundedInOrder) {
  platform.keys("e t");
  platform.key(key::kEsc);
  run();
  EXPECT_EQ("e t", cellsText(platform.screen(), 7, 6, 8));
  ASSERT_EQ(2u, platform.tones().size());
  EXPECT_EQ((Tone{900, 0, 455}), platform.tones()[0]);
  // e, then the word gap of the space, then t.
  EXPECT_EQ(455 + 390 + 1950 + 3250, platform.tones()[1].start);
  EXPECT_EQ(1950, platform.tones()[1].length);
}

TEST_F(TypingMode, EnterTakesACellWithoutGlyphOrSound) {
  platform.keys("\r");
  platform.key(key::kEsc);
  run();
  EXPECT_EQ(' ', cell(6, 7).glyph);
  EXPECT_EQ(27, cell(7, 7).glyph);
  EXPECT_TRUE(platform.tones().empty());
}

TEST_F(TypingMode, AnExtendedKeyIsTwoCharacters) {
  platform.extendedKey(scan::kUp);  // cursor up: 0 and "H"
  platform.key(key::kEsc);
  run();
  EXPECT_EQ(0, cell(6, 7).glyph);
  EXPECT_EQ('H', cell(7, 7).glyph);
  ASSERT_EQ(4u, platform.tones().size());
  for (const Tone& tone : platform.tones()) EXPECT_EQ(455, tone.length);
}

TEST_F(TypingMode, TheFullPanelIsClearedBeforeItsLastKeySounds) {
  for (int i = 1; i < 1120; ++i) platform.key(0x82);  // silent keys
  platform.key('e');
  platform.key('t');
  platform.key(key::kEsc);
  bool panelBlankAtTone = false;
  platform.onToneOn = [&](int) {
    if (platform.tones().empty()) panelBlankAtTone = cell(75, 22).glyph == ' ';
  };
  run();
  EXPECT_TRUE(panelBlankAtTone);
  EXPECT_EQ('t', cell(6, 7).glyph);
  EXPECT_EQ(27, cell(7, 7).glyph);
  EXPECT_EQ(' ', cell(75, 22).glyph);
}

// A hundred letters typed at once (a tool typing, a held key) queue no more
// than the PC's keyboard buffer, with one bell for those dropped: Esc typed a
// second later ends the mode after fifteen letters, not a hundred.
TEST_F(TypingMode, APasteQueuesNoMoreThanTheKeyboardBuffer) {
  platform.boundTypeAhead();
  platform.keys(std::string(100, 'e'), 0);
  platform.key(key::kEsc, 1000);
  run();
  EXPECT_EQ(15u, platform.tones().size());
  EXPECT_EQ(std::string(15, 'e') + "←", cellsText(platform.screen(), 7, 6, 21));
  EXPECT_EQ(0u, platform.keysLeft());
  EXPECT_EQ(1, platform.beeps());
}

}  // namespace
}  // namespace tastenmeister
