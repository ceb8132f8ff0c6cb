#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "program/sending/morse_params.h"

namespace tastenmeister {

// The counters of one exam.
struct ExamTally {
  int16_t total = 0;      // planned letters, 50 to 99
  int16_t presented = 0;  // letters sounded so far, the one being asked included
  // Wider than the other counters so that a flood of wrong keys cannot wrap it.
  int32_t errors = 0;
  int32_t startSeconds = 0;  // time of day in whole seconds at the start
};

// hours x 3600 + minutes x 60 + seconds; the hundredths are dropped.
int32_t secondsOfDay(const TimeOfDay& time);

// The seconds from one time of day to a later one. The clock knows no date,
// so an exam that ran past midnight gets the day it crossed added back.
int32_t elapsedSeconds(int32_t startSeconds, int32_t endSeconds);

// An estimate in seconds of the time spent sounding presented letters, made
// from the durations alone (the letters drawn do not enter it).
double soundingEstimate(const MorseParams& params, int presented);

// value with decimals (0 to 20) digits after the point, rounded to nearest (halves away
// from zero), a minus sign when negative, padded with leading blanks to width.
std::string formatFixed(double value, int decimals, int width);

// The progress figure of the frame title: presented / total x 100 in 3 cells.
std::string progressFigure(int presented, int total);

// One line of the evaluation box: a label and its value, in CP437.
struct EvaluationLine {
  int row;
  int colour;
  std::string text;
};

// The lines of the evaluation box, top to bottom; each starts at column 13.
// presented must be at least 1.
std::vector<EvaluationLine> evaluationLines(const ExamTally& tally, int32_t elapsed,
                                            std::string_view speedText, const MorseParams& params);

}  // namespace tastenmeister
