/*
 * Holds the life of one entry: typeKey builds it in pending, eraseLastKey shortens it, and
 * commitEntry tests it and moves it into the field's value. The old value is gone from the first
 * key on, not from the commit. Number fields are tested at the commit and once more by
 * commandAllowed, since a value can be empty or a default that was never tested.
 */
#include "program/form/form_entry.h"

#include "program/form/form_layout.h"
#include "program/form/number_check.h"

namespace tastenmeister {

namespace {

constexpr int64_t kFirstCharMs = 100;
constexpr int64_t kErrorMs = 300;

bool isDigit(uint8_t key) {
  return key >= '0' && key <= '9';
}

ScreenPosition currentValuePosition(const FormTable& form) {
  return valuePosition(form, form.currentColumn, form.currentRow);
}

bool passesNumberCheck(const FormField& field, std::string_view text) {
  return numberWithinLimits(text, field.minimum, field.maximum);
}

}  // namespace

void typeKey(Platform& platform, FormTable& form, FormEntry& entry, uint8_t key) {
  FormField& field = currentField(form);
  ScreenPosition position = currentValuePosition(form);
  // This runs before the key is judged: a letter typed first into a number field is not taken, yet
  // the old value is lost.
  if (entry.pending.empty()) {
    gotoPosition(platform, position);
    platform.write(std::string(field.maxLength, ' '));
    field.value.clear();
  }
  if (field.fieldType == FieldType::kCommand) return;
  if (entry.pending.size() >= field.maxLength) return;
  if (field.fieldType == FieldType::kNumber && !isDigit(key)) return;

  platform.setTextColour(form.settings.valueColour);
  gotoPosition(platform, position);
  // Must come before the push, as an empty entry is what marks the first character.
  if (entry.pending.empty()) formTone(platform, form.settings.firstCharTone, kFirstCharMs);
  entry.pending.push_back(static_cast<char>(key));
  platform.write(entry.pending);
}

void eraseLastKey(Platform& platform, const FormTable& form, FormEntry& entry) {
  entry.pending.pop_back();
  gotoPosition(platform, currentValuePosition(form));
  // The added space covers the removed character: "125" is redrawn as "12" and a blank.
  platform.write(entry.pending + ' ');
}

CommitOutcome commitEntry(Platform& platform, FormTable& form, FormEntry& entry) {
  FormField& field = currentField(form);
  CommitOutcome outcome = CommitOutcome::kAccepted;
  if (field.fieldType == FieldType::kNumber && !passesNumberCheck(field, entry.pending)) {
    ++entry.rejectedCount;
    formTone(platform, form.settings.errorTone, kErrorMs);
    // With 2 tolerated, the first two refusals return here and the third restores the default. An
    // accepted commit does not reset the count, so refusals in different fields add up.
    if (entry.rejectedCount <= form.settings.toleratedBadCommits) return CommitOutcome::kRefused;
    entry.rejectedCount = 0;
    // The padding blanks what was typed beyond the default; it is not stored.
    std::string shown = field.defaultText;
    // With default "20" and maxLength 5, "20" and three spaces are written.
    if (shown.size() < field.maxLength) shown.resize(field.maxLength, ' ');
    platform.setTextColour(form.settings.valueColour);
    gotoPosition(platform, currentValuePosition(form));
    platform.write(shown);
    // The default takes the same way into the value as typed text, but without a number check.
    entry.pending = field.defaultText;
    outcome = CommitOutcome::kRestored;
  }
  field.value = entry.pending.substr(0, FormTable::kMaxText);
  entry.pending.clear();
  return outcome;
}

bool commandAllowed(Platform& platform, const FormTable& form) {
  const FormSettings& s = form.settings;
  bool allValid = true;
  for (int row = 1; row <= s.rowCount; ++row) {
    for (int column = 1; column <= s.columnCount; ++column) {
      const FormField& field = form.field(column, row);
      if (field.fieldType == FieldType::kNumber && !passesNumberCheck(field, field.value))
        allValid = false;
    }
  }
  if (!allValid) formTone(platform, s.errorTone, kErrorMs);
  return allValid;
}

}  // namespace tastenmeister
