/*
 * Builds the main screen's FormTable by copying the row definitions into it, with their texts
 * turned from UTF-8 into CP437. runProgram calls it before loadSettings, which then replaces the
 * default texts of the parameter rows.
 */
#include "program/shell/form_setup.h"

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace tastenmeister {

FormTable makeMainForm() {
  FormTable form;
  FormSettings& s = form.settings;
  s.rowCount = static_cast<uint8_t>(mainFormRows().size());
  s.columnCount = 1;
  s.originX = 10;
  // Shared with drawMainScreen, which goes down one line per row; a rowStep other than 1 would
  // part the explanations from their fields.
  s.originY = kMainFormTopRow;
  s.rowStep = 1;
  s.columnStep = 1;
  s.valueOffset = 22;
  s.valueColour = 14;
  s.helpColour = 11;
  // Form rows count from 1.
  int row = 1;
  for (const RowDefinition& definition : mainFormRows()) {
    FormField& field = form.row(row++);
    field.label = utf8ToCp437(definition.label);
    field.fieldType = definition.fieldType;
    field.maxLength = definition.maxLength;
    field.labelColour = definition.labelColour;
    field.defaultText = utf8ToCp437(definition.defaultText);
    field.minimum = definition.minimum;
    field.maximum = definition.maximum;
    field.help1 = utf8ToCp437(definition.help1);
    field.help2 = utf8ToCp437(definition.help2);
  }
  s.markerColour = 10;
  s.markerChar = '>';
  s.markerOffsetX = -2;
  s.toleratedBadCommits = 1;
  s.errorTone = 300;
  s.firstCharTone = 1000;
  s.commitTone = 2000;
  s.clickTone = 0;
  s.exitKeys = std::string(1, static_cast<char>(key::kEsc));
  return form;
}

}  // namespace tastenmeister
