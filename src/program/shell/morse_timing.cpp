/*
 * Turns the form's texts into the numbers that playback runs on. morseParamsFrom reads each row
 * through wholeNumberOf, and the speed goes on through timeUnitFor. runProgram calls it between
 * the form and the mode, so edits take effect with the next command.
 */
#include "program/shell/morse_timing.h"

#include <cstdint>

#include "program/shell/main_form_rows.h"

namespace tastenmeister {

int16_t wholeNumberOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Catches empty text, blanks alone and a sign without digits.
  if (i == text.size()) return 0;
  int32_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so value cannot overflow. 32768 passes here because -32768 is
    // valid; without the minus it is turned down below.
    if (value > 32768) return 0;
  }
  if (negative) value = -value;
  if (value > INT16_MAX) return 0;
  return static_cast<int16_t>(value);
}

int16_t timeUnitFor(int16_t speed) {
  // Speed 35 gives 66 / 5 = 13 ms.
  return static_cast<int16_t>((101 - speed) / 5);
}

MorseParams morseParamsFrom(const FormTable& form) {
  auto number = [&](int row) { return wholeNumberOf(form.row(row).value); };
  MorseParams params;
  params.timeUnit = timeUnitFor(number(kSpeedRow));
  params.dot = number(kDotRow);
  params.dash = number(kDashRow);
  params.elementGap = number(kElementGapRow);
  params.letterGap = number(kLetterGapRow);
  params.wordGap = number(kWordGapRow);
  params.punctuationPause = number(kPunctuationPauseRow);
  params.sentencePause = number(kSentencePauseRow);
  params.toneHz = number(kPitchRow);
  return params;
}

}  // namespace tastenmeister
