// A long run of random keys and Morse key presses through the form and every
// mode, at the fastest speed, with the screen's invariants checked before
// every key is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "platform/key_codes.h"
#include "program/shell/program.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

// Cells that nothing but the main screen itself may draw on.
void expectOuterFrame(const TextScreen& s) {
  ASSERT_EQ(201, s.at(2, 1).glyph);
  ASSERT_EQ(187, s.at(79, 1).glyph);
  ASSERT_EQ(200, s.at(2, 25).glyph);
  ASSERT_EQ(188, s.at(79, 25).glyph);
  for (int row = 2; row <= 24; ++row) {
    ASSERT_EQ(186, s.at(2, row).glyph) << row;
    ASSERT_EQ(186, s.at(79, row).glyph) << row;
  }
}

bool modeFrameShown(const TextScreen& s) {
  return s.at(5, 6).glyph == 201 && s.at(76, 6).glyph == 187;
}

void expectInvariants(const TextScreen& s) {
  expectOuterFrame(s);
  if (modeFrameShown(s)) {
    // The modes write only inside their panel: the frame's sides stay whole.
    for (int row = 7; row <= 22; ++row) {
      ASSERT_EQ(186, s.at(5, row).glyph) << row;
      ASSERT_EQ(186, s.at(76, row).glyph) << row;
    }
    return;
  }
  // The form: one marker in column 8, and no number longer than its field.
  int markers = 0;
  for (int row = 7; row <= 21; ++row) markers += s.at(8, row).glyph == '>';
  ASSERT_EQ(1, markers);
  const int maxLengths[] = {3, 3, 3, 4, 4, 4, 4, 4, 5};  // rows 2 to 10
  for (int formRow = 2; formRow <= 10; ++formRow) {
    for (int column = 32 + maxLengths[formRow - 2]; column < 38; ++column) {
      ASSERT_EQ(' ', s.at(column, 6 + formRow).glyph) << formRow << ' ' << column;
    }
  }
}

uint8_t randomKey(std::mt19937& random, SimPlatform& platform) {
  static const std::string common = "\r\r\r.-.- ll0123456789eEtTsSoO\x08K?,";
  switch (random() % 40) {
    case 0:
      return key::kEsc;
    case 1:
    case 2:
    case 3:
      platform.extendedKey(static_cast<uint8_t>("HPKMHPPS;"[random() % 9]));
      return 0;
    case 4: {
      // Any byte but the console's control bytes, which a file name may hold
      // but which move the cursor off the field when the form shows it.
      auto byte = static_cast<uint8_t>(random());
      return byte == 7 || byte == 8 || byte == 10 || byte == 13 ? uint8_t{'x'} : byte;
    }
    default:
      return static_cast<uint8_t>(common[random() % common.size()]);
  }
}

TEST(Soak, TwoHundredThousandRandomKeysThroughEveryMode) {
  // The program saves its settings at every end; a memory file system keeps that cheap.
  std::error_code noShm;
  SimPlatform platform(std::filesystem::is_directory("/dev/shm", noShm) ? "/dev/shm" : "");
  platform.files().write(
      "morsinit.txt", "text.txt\r\n100\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n");
  platform.files().write("text.txt",
                         "Hallo Welt. Das ist ein Test? Ja! Gr\x81\xe1"
                         "e, und so.\r\n");
  platform.files().write("test.txt", "");

  std::mt19937 random(20261222);
  for (int i = 0; i < 200'000; ++i) {
    uint8_t code = randomKey(random, platform);
    if (code != 0) platform.key(code);
  }
  // A Morse key pressed and let go now and then, through the whole run.
  for (int64_t t = 50; t < 4'000'000; t += 40 + static_cast<int64_t>(random() % 200)) {
    platform.button(1 + static_cast<int>(random() % 2), true, t);
    platform.button(1 + static_cast<int>(random() % 2), false, t + 10 + random() % 60);
  }

  bool failed = false;
  std::set<std::string> modesSeen;
  platform.onReadKey = [&] {
    if (failed) return;
    const TextScreen& screen = platform.screen();
    if (modeFrameShown(screen)) {
      modesSeen.insert(rowText(screen, 6));
    } else if (screen.at(8, 7).glyph == '>') {
      // Random typing renames the file to play; give whatever name it has some text.
      std::string name = screen.rowBytes(7).substr(31, 40);
      name.erase(name.find_last_not_of(' ') + 1);
      if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
        platform.files().write(name, "Ein Satz. Noch einer, kurz.");
      }
    }
    expectInvariants(platform.screen());
    failed = ::testing::Test::HasFatalFailure();
  };
  int runs = 0;
  while (platform.keysLeft() > 0 && !failed) {
    try {
      EXPECT_EQ(0, runProgram(platform));
      ++runs;
    } catch (const ScriptEnded&) {
      break;
    }
  }
  EXPECT_FALSE(failed);
  EXPECT_GT(runs, 10);
  for (const char* title :
       {"Buchstaben drücken", "LEER = nächstes", "Vorlesen", "Echtzeitmorsen", "Prüfung"}) {
    bool seen = false;
    for (const std::string& row : modesSeen) seen = seen || row.find(title) != std::string::npos;
    EXPECT_TRUE(seen) << title;
  }
}

}  // namespace
}  // namespace tastenmeister
