/*
 * Checks the arithmetic and text of an exam's result box without running an exam. Clock times
 * become elapsed seconds, and evaluationLines takes the estimated sounding time off them to get
 * the thinking time. The number formatting is also checked by itself, so a failure there helps
 * explain wrong text in the line tests.
 */
#include "program/sending/exam_evaluation.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace tastenmeister {
namespace {

// The form's built-in settings: speed 35 gives 13 ms per step, pitch 900 Hz.
constexpr MorseParams kDefaults{13, 35, 150, 30, 150, 250, 350, 450, 900};

// Ties round away from zero: 0.125 gives 0.13 and 2.5 gives 3. The width is a minimum filled with
// blanks on the left, so 1234.50 is not cut to three cells.
TEST(ExamEvaluation, FixedPointFormats) {
  struct Case {
    double value;
    int decimals;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {90.2680965, 2, 3, "90.27"},
      {0, 2, 3, "0.00"},
      {-1.504468, 2, 3, "-1.50"},
      {1234.5, 2, 3, "1234.50"},
      {0.125, 2, 3, "0.13"},
      {-0.125, 2, 3, "-0.13"},
      {9.999996, 5, 2, "10.00000"},
      {63.4955317, 5, 2, "63.49553"},
      {-0.5, 5, 2, "-0.50000"},
      {2.5, 0, 3, "  3"},
      {0.4999999, 0, 3, "  0"},
      {99.5, 0, 3, "100"},
      {-7, 0, 3, " -7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, formatFixed(c.value, c.decimals, c.width))
        << c.value << " with " << c.decimals << " decimals";
  }
}

// 1 of 66 is 1.515 percent and shows as 2; 2 of 80 is exactly 2.5 and goes up to 3.
TEST(ExamEvaluation, ProgressIsRoundedToNearestInThreeCells) {
  struct Case {
    int presented;
    int total;
    const char* text;
  };
  const Case cases[] = {{1, 50, "  2"}, {1, 99, "  1"},  {1, 66, "  2"},
                        {2, 80, "  3"}, {50, 99, " 51"}, {99, 99, "100"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, progressFigure(c.presented, c.total)) << c.presented << "/" << c.total;
  }
}

TEST(ExamEvaluation, SoundingEstimateOfSixtyLettersAtTheDefaults) {
  // 431.666... steps x 60 x 13 ms / 1000 / 3.73; whole-number division of the
  // pauses would give 89.92 instead.
  EXPECT_NEAR(90.2681, soundingEstimate(kDefaults, 60), 1e-4);
  EXPECT_EQ("90.27", formatFixed(soundingEstimate(kDefaults, 60), 2, 3));
  MorseParams fastest = kDefaults;
  fastest.timeUnit = 0;
  EXPECT_EQ(0.0, soundingEstimate(fastest, 60));
}

// 23:59:30 is 86370 and 0:00:30 is 30, so -86340 plus 86400 gives 60. Equal times stay 0, not a
// whole day.
TEST(ExamEvaluation, ElapsedSecondsAcrossMidnightAddsTheDay) {
  EXPECT_EQ(86399, secondsOfDay({23, 59, 59, 99}));
  EXPECT_EQ(65, elapsedSeconds(36000, 36065));
  EXPECT_EQ(0, elapsedSeconds(36000, 36000));
  EXPECT_EQ(60, elapsedSeconds(secondsOfDay({23, 59, 30, 0}), secondsOfDay({0, 0, 30, 0})));
}

TEST(ExamEvaluation, LinesWithNegativeValues) {
  ExamTally tally;
  tally.total = 73;
  tally.presented = 1;
  tally.errors = 3;
  // With no time elapsed, the thinking time is minus the estimate for one letter, 90.26809 / 60 =
  // 1.50447, and the recognised letters are 1 - 3 = -2. Neither is raised to zero.
  std::vector<EvaluationLine> lines = evaluationLines(tally, 0, "35", kDefaults);
  struct Expected {
    int row;
    int colour;
    const char* text;
  };
  const Expected expected[] = {
      {12, 15, "Benötigte Zeit in Sekunden: 0"},
      {13, 15, "Insgesamt Zeichen:          73"},
      {14, 15, "Erkannte Zeichen:           -2"},
      {15, 15, "Fehleranzahl:               3"},
      {16, 15, "Geschwindigkeit:            35"},
      {17, 15, "Deine Denkzeit:             -1.50"},
      {19, 14, "Denkzeit pro Zeichen:       -1.50447"},
  };
  // Has to end the test on a mismatch, because the loop indexes expected by the size of lines.
  ASSERT_EQ(std::size(expected), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(expected[i].row, lines[i].row);
    EXPECT_EQ(expected[i].colour, lines[i].colour);
    EXPECT_EQ(utf8ToCp437(expected[i].text), lines[i].text);
  }
}

// presented differs from total to tell the divisors apart: dividing by 50 would give 0.59464.
TEST(ExamEvaluation, ThinkingTimePerLetterDividesByPresented) {
  ExamTally tally;
  tally.total = 50;
  tally.presented = 60;
  std::vector<EvaluationLine> lines = evaluationLines(tally, 120, "35", kDefaults);
  // 120 - 90.26809... = 29.73190..., per letter 0.49553...
  EXPECT_EQ("Deine Denkzeit:             29.73", lines[5].text);
  EXPECT_EQ("Denkzeit pro Zeichen:       0.49553", lines[6].text);
}

}  // namespace
}  // namespace tastenmeister
