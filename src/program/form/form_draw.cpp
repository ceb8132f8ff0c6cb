/*
 * Paints the form through the platform, placing everything by the form_layout.h positions.
 * drawForm paints the whole grid once and fills in missing values; after that, marker moves
 * repaint just two cells, and the help lines are redrawn from the current field. A marker move
 * leaves the help of the old field standing, so the caller follows it with drawHelpLines.
 */
#include "program/form/form_draw.h"

#include "program/form/form_layout.h"
#include "program/screen/screen_ops.h"

namespace tastenmeister {

namespace {

bool showsValue(const FormField& field) {
  return field.fieldType != FieldType::kCommand;
}

void drawMarker(Platform& platform, const FormTable& form, int row, uint8_t glyph) {
  gotoPosition(platform, markerPosition(form, form.currentColumn, row));
  platform.write(glyph);
}

void moveMarker(Platform& platform, FormTable& form, int newRow) {
  // The old row must be kept before currentRow changes, or its marker could not be blanked.
  int oldRow = form.currentRow;
  form.currentRow = static_cast<int16_t>(newRow);
  platform.setTextColour(form.settings.markerColour);
  drawMarker(platform, form, newRow, static_cast<uint8_t>(form.settings.markerChar));
  drawMarker(platform, form, oldRow, ' ');
}

}  // namespace

void drawForm(Platform& platform, FormTable& form) {
  const FormSettings& s = form.settings;
  for (int row = 1; row <= s.rowCount; ++row) {
    for (int column = 1; column <= s.columnCount; ++column) {
      FormField& field = form.field(column, row);
      platform.setTextColour(field.labelColour);
      gotoPosition(platform, labelPosition(form, column, row));
      platform.write(field.label);
      platform.setTextColour(s.valueColour);
      gotoPosition(platform, valuePosition(form, column, row));
      if (!showsValue(field)) continue;
      // The default is stored, not just shown, so commandAllowed later tests it like typed text.
      if (field.value.empty()) field.value = field.defaultText;
      platform.write(field.value);
    }
  }
  platform.setTextColour(s.markerColour);
  // The marker goes to (1, 1) whatever the current field is; runForm starts there too.
  gotoPosition(platform, markerPosition(form, 1, 1));
  platform.write(static_cast<uint8_t>(s.markerChar));
}

void markerDown(Platform& platform, FormTable& form) {
  int row = form.currentRow + 1;
  // With 4 rows in use, row 4 gives 5, which wraps to 1.
  moveMarker(platform, form, row > form.settings.rowCount ? 1 : row);
}

void markerUp(Platform& platform, FormTable& form) {
  int row = form.currentRow - 1;
  moveMarker(platform, form, row < 1 ? form.settings.rowCount : row);
}

void drawHelpLines(Platform& platform, const FormTable& form) {
  const FormField& field = form.field(form.currentColumn, form.currentRow);
  clearRect(platform, 3, 23, 78, 24);
  drawCentered(platform, 23, form.settings.helpColour, field.help1);
  drawCentered(platform, 24, form.settings.helpColour, field.help2);
}

}  // namespace tastenmeister
