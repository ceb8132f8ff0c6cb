/*
 * Plays whole exams on the simulated platform and checks the screen, the tones and the clock
 * afterwards. drawsFor repeats the exam's random draws from the same seed, so a test knows the
 * letters in advance and can script right or wrong answers. The keys must be queued before runExam
 * is called, including the Esc that closes the result box or the Enter that closes an error
 * message. Keys left over show which key ended the wait.
 */
#include "program/sending/exam.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "program/sending/exam_evaluation.h"
#include "program/sending/morse_code_table.h"
#include "sim/child_process.h"
#include "sim/default_timing.h"
#include "sim/mode_rig.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

constexpr uint64_t kSeed = 12345;

// The total and the letters an exam draws from a seed: the total first, then
// one letter after another.
struct Draws {
  int total;
  std::string letters;
};

// The order and bounds of these draws must match those of the exam, or the scripted answers no
// longer fit. The total lies between 50 and 99 and the letters between A and W.
Draws drawsFor(uint64_t seed) {
  SimPlatform random;
  random.setSeed(seed);
  random.seedRandom();
  Draws draws{50 + random.randomBelow(50), ""};
  // 99 is the largest possible total, so there is a letter for each question whatever the total
  // is.
  for (int i = 0; i < 99; ++i) draws.letters += static_cast<char>('A' + random.randomBelow(23));
  return draws;
}

// The tone log as Morse: "." and "-" for the dot and dash lengths, "!" for
// the beep after a wrong key.
std::string soundedCode(const std::vector<Tone>& tones) {
  std::string code;
  for (const Tone& tone : tones) {
    if (tone.hertz == 500 && tone.length == 500) {
      code += '!';
    } else if (tone.hertz == kDefaultTiming.toneHz && tone.length == kDefaultTiming.dot * 13) {
      code += '.';
    } else if (tone.hertz == kDefaultTiming.toneHz && tone.length == kDefaultTiming.dash * 13) {
      code += '-';
    } else {
      // Any other pitch or length leaves a mark that no expected code contains, so the comparison
      // fails instead of passing over the tone.
      code += '?';
    }
  }
  return code;
}

// The codes are joined without separators, A and B giving ".--...", just as soundedCode joins the
// tones. Comparing the two checks the order of the tones but not the gaps between letters.
std::string codesOf(std::string_view letters) {
  std::string code;
  for (char letter : letters) code += internationalCodeOf(static_cast<uint8_t>(letter));
  return code;
}

class ExamTest : public testing::Test {
 protected:
  void SetUp() override {
    platform.setSeed(kSeed);
    // The file may be empty, but it has to exist: without it runExam shows an error message and
    // sounds nothing.
    platform.files().write("test.txt", "");
  }

  void run() { runExam(rig.context, "35"); }
  // Columns 41 on of an evaluation row: the value after its label.
  std::string value(int row) const {
    std::string text = cellsText(platform.screen(), row, 41, 72);
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::string progress() const { return cellsText(platform.screen(), 6, 49, 51); }

  SimPlatform platform;
  // Has to stay below platform, which it refers to and which must be constructed first.
  ModeRig rig{platform, kDefaultTiming};
  Draws draws = drawsFor(kSeed);
};

TEST_F(ExamTest, LowerCaseAnswersCompleteTheExamAndOnlyEscClosesTheBox) {
  // Setting bit 0x20 turns a capital into its small letter, 'A' (0x41) into 'a' (0x61).
  for (int i = 0; i < draws.total; ++i) platform.key(static_cast<uint8_t>(draws.letters[i] | 0x20));
  platform.keys("x\r ");
  platform.extendedKey(scan::kUp);
  platform.key(key::kEsc);
  platform.key('q');
  run();

  EXPECT_EQ(1u, platform.keysLeft());  // the box closed on Esc, not before
  std::string asked = draws.letters.substr(0, draws.total);
  EXPECT_EQ(codesOf(asked), soundedCode(platform.tones()));
  std::string panelRows =
      cellsText(platform.screen(), 7, 6, 75) + cellsText(platform.screen(), 8, 6, 75);
  // The panel is 70 cells wide, so two rows give 140 cells, enough for the largest total of 99.
  EXPECT_EQ(asked + std::string(140 - asked.size(), ' '), panelRows);
  EXPECT_EQ("100", progress());
  EXPECT_EQ(15, platform.screen().at(49, 6).foreground);
  // Every answer was waiting, so the exam took exactly its sounding time.
  EXPECT_EQ(std::to_string(platform.now() / 1000), value(12));
  EXPECT_EQ(std::to_string(draws.total), value(13));
  EXPECT_EQ(std::to_string(draws.total), value(14));
  EXPECT_EQ("0", value(15));
}

TEST_F(ExamTest, WrongKeysAreCountedAndTheLetterIsRepeatedAfterBeepAndSilence) {
  char first = draws.letters[0];
  // Picks a letter that is sure to differ from the first one, whatever the seed draws.
  char wrong = first == 'A' ? 'B' : 'A';
  platform.key(static_cast<uint8_t>(wrong));
  platform.key(132);  // ä matches no letter
  platform.key(static_cast<uint8_t>(first));
  platform.key(key::kEsc);  // abandons the second letter
  platform.key(key::kEsc);
  run();

  std::string letter = codesOf(draws.letters.substr(0, 1));
  EXPECT_EQ(letter + "!" + letter + "!" + letter + codesOf(draws.letters.substr(1, 1)),
            soundedCode(platform.tones()));
  const std::vector<Tone>& tones = platform.tones();
  for (size_t i = 0; i + 1 < tones.size(); ++i) {
    if (tones[i].hertz == 500) {
      // The beep lasts 500 ms and is followed by 500 ms of silence before the letter sounds again.
      EXPECT_EQ(tones[i].start + 1000, tones[i + 1].start);
    }
  }
  EXPECT_EQ(draws.letters.substr(0, 2), cellsText(platform.screen(), 7, 6, 7));
  EXPECT_EQ(progressFigure(2, draws.total), progress());
  // Two letters presented less two wrong keys; the abandoned second letter counts as presented.
  EXPECT_EQ("0", value(14));
  EXPECT_EQ("2", value(15));
}

// An extended key is read as two keys. The first is taken as a wrong answer, with beep and repeat;
// the second is the scan code, chosen here to equal the letter, and is accepted.
TEST_F(ExamTest, ExtendedKeyIsOneWrongKeyAndThenItsScanCodeAnswers) {
  platform.extendedKey(static_cast<uint8_t>(draws.letters[0]));
  platform.key(key::kEsc);
  platform.key(key::kEsc);
  run();

  std::string letter = codesOf(draws.letters.substr(0, 1));
  EXPECT_EQ(letter + "!" + letter + codesOf(draws.letters.substr(1, 1)),
            soundedCode(platform.tones()));
  EXPECT_EQ("1", value(15));
  EXPECT_EQ("1", value(14));  // two presented, one wrong key
}

TEST_F(ExamTest, EscAtTheFirstLetterShowsTheEvaluationBox) {
  // The Esc comes after 65 seconds, so the thinking time is 65 - 1.50447 = 63.49553. With one
  // letter presented, the time per letter is the same figure with more decimals.
  platform.key(key::kEsc, 65'000);
  platform.key(key::kEsc);
  run();

  const TextScreen& screen = platform.screen();
  EXPECT_EQ(std::string(1, draws.letters[0]), cellsText(screen, 7, 6, 6));
  EXPECT_EQ(14, screen.at(6, 7).foreground);
  EXPECT_EQ(progressFigure(1, draws.total), progress());
  EXPECT_EQ("╡ Prüfung: Fortschritt ", cellsText(screen, 6, 26, 48));
  EXPECT_EQ(" % ╞", cellsText(screen, 6, 52, 55));
  EXPECT_EQ("[Esc] = Abbruch", cellsText(screen, 24, 34, 48));

  EXPECT_EQ("╔", cellsText(screen, 10, 8, 8));
  EXPECT_EQ("╝", cellsText(screen, 21, 73, 73));
  EXPECT_EQ(10, screen.at(73, 21).foreground);
  EXPECT_EQ("╡ Auswertung ╞", cellsText(screen, 10, 34, 47));
  const std::string rows[] = {
      "Benötigte Zeit in Sekunden: 65",
      "Insgesamt Zeichen:          " + std::to_string(draws.total),
      "Erkannte Zeichen:           1",
      "Fehleranzahl:               0",
      "Geschwindigkeit:            35",
      "Deine Denkzeit:             63.50",
      "",
      "Denkzeit pro Zeichen:       63.49553",
  };
  for (int row = 12; row <= 19; ++row) {
    std::string expected = rows[row - 12];
    // The padding is counted in CP437 bytes, one per cell. In UTF-8 the "ö" takes two bytes, which
    // would leave that row one blank short.
    expected += std::string(60 - utf8ToCp437(expected).size(), ' ');
    EXPECT_EQ("║    " + expected + "║", cellsText(screen, row, 8, 73)) << "row " << row;
    if (row != 18) {
      EXPECT_EQ(row == 19 ? 14 : 15, screen.at(41, row).foreground) << "row " << row;
    }
  }
}

TEST_F(ExamTest, ExamPastMidnightCountsTheSecondsItTook) {
  // Starts 30 seconds before midnight, so the Esc a minute later falls on the next day, at
  // 0:00:30.
  platform.setClock({23, 59, 30, 0}, {2026, 12, 31, 4});
  platform.key(key::kEsc, 60'000);
  platform.key(key::kEsc);
  run();
  EXPECT_EQ("60", value(12));
}

// Does not use the ExamTest fixture, whose SetUp would create test.txt.
TEST(ExamWithoutFile, ShowsTheMessageUntilEnter) {
  SimPlatform platform;
  ModeRig rig{platform, kDefaultTiming};
  platform.gotoXY(1, 24);
  // Fills the bottom row so that the check below can tell cleared cells from untouched ones:
  // columns 3 to 78 are blanked, two cells at each end stay.
  platform.write(std::string(80, '#'));
  platform.keys("x\x1b\ry");
  runExam(rig.context, "35");

  EXPECT_EQ(1u, platform.keysLeft());
  const TextScreen& screen = platform.screen();
  std::string message = "Prüftextdatei \"test.txt\" nicht gefunden !";
  EXPECT_EQ(std::string(20, ' ') + message + std::string(19, ' '), rowText(screen, 23));
  EXPECT_EQ(12, screen.at(21, 23).foreground);
  EXPECT_EQ("##" + std::string(76, ' ') + "##", rowText(screen, 24));
  // Row 6 would hold the top of the exam's frame; blank, it shows that the exam screen was not
  // drawn.
  EXPECT_EQ(std::string(80, ' '), rowText(screen, 6));
  EXPECT_TRUE(platform.tones().empty());
}

// With test.txt there but no file left to open, the message names that.
TEST(ExamWithoutFile, WithNoFileLeftToOpenTheMessageSaysTooManyAreOpen) {
  SimPlatform platform;
  ModeRig rig{platform, kDefaultTiming};
  platform.files().write("test.txt", "");
  platform.keys("\r");
  // The descriptors are used up in a child process, so this one can still open files for the tests
  // that follow; the row comes back as the result.
  const std::string row = resultInChild([&] {
    // The sanitizer checks a call's dynamic type once, through a pipe of its own.
    (void)rig.context.platform.screen();
    useUpFileDescriptors();
    runExam(rig.context, "35");
    return rowText(platform.screen(), 23);
  });
  EXPECT_NE(std::string::npos, row.find("Zu viele offene Dateien !")) << row;
}

}  // namespace
}  // namespace tastenmeister
