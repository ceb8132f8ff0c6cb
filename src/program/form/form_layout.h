/*
 * Turns grid places, counted from 1, into screen positions. The label position is the base; value
 * and marker sit in its row, shifted sideways by their offsets, so drawing and entry agree on
 * every cell.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "program/form/form_table.h"
#include "platform/platform.h"

namespace tastenmeister {

struct ScreenPosition {
  int column;
  int row;
};

inline ScreenPosition labelPosition(const FormTable& form, int column, int row) {
  const FormSettings& s = form.settings;
  // With originX 5 and columnStep 20, column 3 starts at 5 + 20 * 2 = 45.
  return {s.originX + s.columnStep * (column - 1), s.originY + s.rowStep * (row - 1)};
}

inline ScreenPosition valuePosition(const FormTable& form, int column, int row) {
  ScreenPosition label = labelPosition(form, column, row);
  return {label.column + form.settings.valueOffset, label.row};
}

inline ScreenPosition markerPosition(const FormTable& form, int column, int row) {
  ScreenPosition label = labelPosition(form, column, row);
  // The offset is signed: -2 puts the marker two cells left of the label.
  return {label.column + form.settings.markerOffsetX, label.row};
}

inline FormField& currentField(FormTable& form) {
  // The indexes are not checked, so the current position must stay within the grid.
  return form.field(form.currentColumn, form.currentRow);
}

inline void gotoPosition(Platform& platform, ScreenPosition position) {
  platform.gotoXY(position.column, position.row);
}

// The form's feedback tone; a frequency of 0 sounds nothing and waits nothing.
inline void formTone(Platform& platform, uint16_t hertz, int64_t ms) {
  if (hertz != 0) platform.tone(hertz, ms);
}

}  // namespace tastenmeister
