#pragma once

#include <cstdint>
#include <span>

#include "program/form/form_table.h"
#include "program/sending/mode_context.h"

namespace tastenmeister {

// Starts the mode of a command row with what it needs from the form.
using ModeStart = void (*)(ModeContext& context, const FormTable& form);

// One row of the main screen's form, as the program defines it. Texts are
// written in UTF-8 and stored as CP437.
struct RowDefinition {
  const char* label;
  FieldType fieldType;
  uint8_t maxLength;
  uint8_t labelColour;
  const char* defaultText;
  double minimum;
  double maximum;
  const char* help1;
  const char* help2;
  // Beside the row on the main screen, from column 38; may be empty.
  const char* explanation;
  // Command rows only: the mode that Enter on the row starts.
  ModeStart mode = nullptr;
};

// The screen row of the form's first row; each further row is one lower.
inline constexpr int kMainFormTopRow = 7;

// The form's rows, counted from 1, that the program reads by name.
inline constexpr int kFileRow = 1;
inline constexpr int kSpeedRow = 2;
inline constexpr int kDotRow = 3;
inline constexpr int kDashRow = 4;
inline constexpr int kElementGapRow = 5;
inline constexpr int kLetterGapRow = 6;
inline constexpr int kWordGapRow = 7;
inline constexpr int kPunctuationPauseRow = 8;
inline constexpr int kSentencePauseRow = 9;
inline constexpr int kPitchRow = 10;
// Rows 1 to 10 hold the parameters that the settings file keeps.
inline constexpr int kParameterRows = 10;

// Every row of the main form from the top; the command rows after the parameters.
std::span<const RowDefinition> mainFormRows();

}  // namespace tastenmeister
