#pragma once

#include "form/form_table.h"

namespace tastenmeister {

// The form's rows, counted from 1.
inline constexpr int kFileRow = 1;
inline constexpr int kSpeedRow = 2;
inline constexpr int kPitchRow = 10;
inline constexpr int kTypingRow = 11;
inline constexpr int kReceiveRow = 12;
inline constexpr int kPlaybackRow = 13;
inline constexpr int kLiveKeyingRow = 14;
inline constexpr int kExamRow = 15;
// Rows 1 to 10 hold the parameters that the settings file keeps.
inline constexpr int kParameterRows = 10;

// The main screen's form: its settings and fifteen rows with their built-in
// defaults; every value empty.
FormTable makeMainForm();

}  // namespace tastenmeister
