#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tastenmeister {

// What a field takes: any text, a number checked against its limits, or
// nothing but Enter, which starts its command.
enum class FieldType : uint8_t { kText, kNumber, kCommand };

// One cell of the form grid.
struct FormField {
  std::string label;  // caption at the label position
  std::string value;  // the current text; for a number field the number as typed
  FieldType fieldType = FieldType::kText;
  uint8_t maxLength = 0;    // most characters that may be typed; cells blanked by a new entry
  uint8_t labelColour = 0;  // text colour of the caption
  std::string defaultText;  // taken as the value whenever the value is empty at drawing
  std::string help1;        // help line for screen row 23
  std::string help2;        // help line for screen row 24
  double maximum = 0;       // number fields: largest number accepted, inclusive
  double minimum = 0;       // number fields: smallest number accepted, inclusive
};

// Form-wide layout and feedback settings.
struct FormSettings {
  uint8_t rowCount = 0;
  uint8_t columnCount = 0;
  uint8_t originX = 0;
  uint8_t originY = 0;
  uint8_t rowStep = 0;
  uint8_t columnStep = 0;
  uint8_t valueOffset = 0;
  uint8_t valueColour = 0;
  uint8_t helpColour = 0;
  std::string exitKeys;  // every character is a key code that ends the form
  char markerChar = '>';
  int16_t markerColour = 0;
  uint16_t clickTone = 0;
  uint16_t commitTone = 0;
  uint16_t firstCharTone = 0;
  uint16_t errorTone = 0;
  uint8_t toleratedBadCommits = 0;
  int16_t markerOffsetX = 0;
};

// The parameter form: settings, a grid of 5 columns by 20 rows, and the
// current position, all counted from 1.
struct FormTable {
  static constexpr int kMaxColumns = 5;
  static constexpr int kMaxRows = 20;
  // Longest value or default a field keeps.
  static constexpr size_t kMaxText = 80;

  FormSettings settings;
  std::array<std::array<FormField, kMaxRows>, kMaxColumns> cells;
  int16_t currentColumn = 1;
  int16_t currentRow = 1;

  FormField& field(int column, int row) {
    return cells[static_cast<size_t>(column - 1)][static_cast<size_t>(row - 1)];
  }
  const FormField& field(int column, int row) const {
    return cells[static_cast<size_t>(column - 1)][static_cast<size_t>(row - 1)];
  }
  // The field of column 1, which is the only column this system uses.
  FormField& row(int r) { return field(1, r); }
  const FormField& row(int r) const { return field(1, r); }
};

}  // namespace tastenmeister
