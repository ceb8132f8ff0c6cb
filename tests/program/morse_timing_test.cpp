/*
 * Checks the way from form texts to Morse timing: a text becomes a whole number, the speed becomes
 * a time unit, and a filled form becomes a MorseParams.
 */
#include "program/shell/morse_timing.h"

#include <gtest/gtest.h>

#include "program/shell/form_setup.h"

namespace tastenmeister {
namespace {

// The pairs agree with (101 - speed) / 5 cut to a whole number: 91 gives 10 / 5 = 2, 92 gives 9 /
// 5, so 1.
TEST(MorseTiming, TimeUnitFromSpeed) {
  const struct {
    int16_t speed;
    int16_t unit;
  } cases[] = {{1, 20}, {35, 13}, {50, 10}, {91, 2}, {92, 1}, {96, 1}, {97, 0}, {100, 0}, {0, 20}};
  for (const auto& c : cases) EXPECT_EQ(c.unit, timeUnitFor(c.speed)) << c.speed;
}

// Leading blanks and a sign are accepted; a trailing blank, a fraction or a number beyond 16 bits
// makes the whole text 0.
TEST(MorseTiming, WholeNumbersAndTextsThatCountAsZero) {
  const struct {
    const char* text;
    int16_t value;
  } cases[] = {{"35", 35},       {"  35", 35},       {"+7", 7},   {"-5", -5},   {"007", 7},
               {"32767", 32767}, {"-32768", -32768}, {"35.5", 0}, {"35 ", 0},   {"", 0},
               {"-", 0},         {"1e2", 0},         {"abc", 0},  {"40000", 0}, {" +", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.value, wholeNumberOf(c.text)) << '"' << c.text << '"';
}

TEST(MorseTiming, ParamsComeFromRowsTwoToTen) {
  FormTable form = makeMainForm();
  for (int row = 1; row <= kParameterRows; ++row) {
    form.row(row).value = form.row(row).defaultText;
  }
  MorseParams params = morseParamsFrom(form);
  EXPECT_EQ(13, params.timeUnit);
  EXPECT_EQ(35, params.dot);
  EXPECT_EQ(150, params.dash);
  EXPECT_EQ(30, params.elementGap);
  EXPECT_EQ(150, params.letterGap);
  EXPECT_EQ(250, params.wordGap);
  EXPECT_EQ(350, params.punctuationPause);
  EXPECT_EQ(450, params.sentencePause);
  EXPECT_EQ(900, params.toneHz);

  // The text counts as 0, not 35, and speed 0 gives unit 20.
  form.row(kSpeedRow).value = "35.5";  // from a hand-edited settings file
  EXPECT_EQ(20, morseParamsFrom(form).timeUnit);
}

}  // namespace
}  // namespace tastenmeister
