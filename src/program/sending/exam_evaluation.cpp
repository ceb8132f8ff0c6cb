#include "program/sending/exam_evaluation.h"

#include <cmath>
#include <cstdio>

#include "platform/cp437.h"

namespace tastenmeister {

namespace {

constexpr int32_t kSecondsPerDay = 86'400;

// Rounds a string of decimal digits up by one in its last place.
void incrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

int32_t secondsOfDay(const TimeOfDay& time) {
  return int32_t{time.hour} * 3600 + int32_t{time.minute} * 60 + int32_t{time.second};
}

int32_t elapsedSeconds(int32_t startSeconds, int32_t endSeconds) {
  int32_t elapsed = endSeconds - startSeconds;
  if (elapsed < 0) elapsed += kSecondsPerDay;
  return elapsed;
}

double soundingEstimate(const MorseParams& params, int presented) {
  // Dash and dot are added as whole numbers; from the first division on the
  // sum is floating point, added in this order.
  int wholeSteps = params.dash + params.dot;
  double sum = wholeSteps + params.punctuationPause / 20.0;
  sum = sum + params.sentencePause / 60.0;
  sum = sum + params.wordGap / 6.0;
  sum = sum + params.elementGap;
  sum = sum + params.letterGap;
  return sum * presented * params.timeUnit / 1000 / 3.73;
}

std::string formatFixed(double value, int decimals, int width) {
  // The exact decimal digits of the binary value: any double that lies on a
  // half of the last place has fewer than 80 digits after the point, so the
  // rounding below sees true halves and rounds them away from zero.
  if (!std::isfinite(value)) return std::to_string(value);
  char exact[400];
  std::snprintf(exact, sizeof exact, "%.80f", std::fabs(value));
  std::string text(exact);
  size_t point = text.find('.');
  std::string digits = text.substr(0, point) + text.substr(point + 1, decimals);
  if (text[point + 1 + decimals] >= '5') incrementDigits(digits);
  std::string result = digits.substr(0, digits.size() - decimals);
  if (decimals > 0) result += "." + digits.substr(digits.size() - decimals);
  if (value < 0) result.insert(result.begin(), '-');
  if (static_cast<int>(result.size()) < width) result.insert(0, width - result.size(), ' ');
  return result;
}

std::string progressFigure(int presented, int total) {
  return formatFixed(static_cast<double>(presented) / total * 100, 0, 3);
}

std::vector<EvaluationLine> evaluationLines(const ExamTally& tally, int32_t elapsed,
                                            std::string_view speedText, const MorseParams& params) {
  double thinkingTime = elapsed - soundingEstimate(params, tally.presented);
  auto line = [](int row, int colour, const char* label, std::string_view value) {
    return EvaluationLine{row, colour, utf8ToCp437(label) + std::string(value)};
  };
  return {
      line(12, 15, "Benötigte Zeit in Sekunden: ", std::to_string(elapsed)),
      line(13, 15, "Insgesamt Zeichen:          ", std::to_string(tally.total)),
      line(14, 15,
           "Erkannte Zeichen:           ", std::to_string(int64_t{tally.presented} - tally.errors)),
      line(15, 15, "Fehleranzahl:               ", std::to_string(tally.errors)),
      line(16, 15, "Geschwindigkeit:            ", speedText),
      line(17, 15, "Deine Denkzeit:             ", formatFixed(thinkingTime, 2, 3)),
      line(19, 14,
           "Denkzeit pro Zeichen:       ", formatFixed(thinkingTime / tally.presented, 5, 2)),
  };
}

}  // namespace tastenmeister
