/*
 * Runs the form's key loop: each key is read with the cursor behind the pending entry, then steers
 * either the entry or the marker. The order of the tests matters: keys with a meaning of their own
 * while nothing is pending come first, then commits, then erasing and moving, and what is left is
 * offered to the field as typed input. A commit comes before any move, so the entry is empty when
 * the current field changes.
 */
#include "program/form/form_engine.h"

#include "program/form/form_draw.h"
#include "program/form/form_entry.h"
#include "program/form/form_layout.h"
#include "platform/key_codes.h"

namespace tastenmeister {

namespace {

constexpr int64_t kClickMs = 50;
constexpr int64_t kCommitMs = 100;

// Compares the bare code, which may equal a character's (Up is 72, as is 'H'), so the caller must
// also have seen the extended prefix.
bool isArrowCode(uint8_t key) {
  return key == scan::kUp || key == scan::kDown || key == scan::kLeft || key == scan::kRight;
}

bool isExitKey(const FormSettings& settings, uint8_t key) {
  return settings.exitKeys.find(static_cast<char>(key)) != std::string::npos;
}

void placeEntryCursor(Platform& platform, const FormTable& form, const FormEntry& entry) {
  ScreenPosition position = valuePosition(form, form.currentColumn, form.currentRow);
  // With the value at column 30 and "12" pending, the cursor goes to column 32.
  platform.gotoXY(position.column + static_cast<int>(entry.pending.size()), position.row);
  platform.setTextColour(form.settings.valueColour);
}

// Enter that leaves a field: down first, then the commit tone (unless a
// restore already spoke through the error tone), then the new help.
void moveDownAfterEnter(Platform& platform, FormTable& form, bool silent) {
  markerDown(platform, form);
  if (!silent) formTone(platform, form.settings.commitTone, kCommitMs);
  drawHelpLines(platform, form);
}

}  // namespace

FormResult runForm(Platform& platform, FormTable& form) {
  const FormSettings& s = form.settings;
  platform.setTextColour(s.valueColour);
  form.currentColumn = 1;
  form.currentRow = 1;
  FormEntry entry;
  bool extended = false;
  drawHelpLines(platform, form);

  for (;;) {
    placeEntryCursor(platform, form, entry);
    uint8_t key = platform.readKey();
    if (key == key::kExtendedPrefix) {
      extended = true;
      continue;
    }
    // The mark belongs to this one key only, however its handling ends.
    bool arrow = extended && isArrowCode(key);
    extended = false;

    formTone(platform, s.clickTone, kClickMs);
    // With an entry pending, an exit key does not leave the form but goes on through the tests
    // below.
    if (entry.pending.empty() && isExitKey(s, key)) return FormResult::kExit;
    if (currentField(form).fieldType == FieldType::kCommand && key == key::kEnter) {
      if (commandAllowed(platform, form)) return FormResult::kCommand;
      continue;
    }
    // Keeps eraseLastKey from being called on an empty entry.
    if (entry.pending.empty() && key == key::kBackspace) continue;
    // The stored value stays as it is, even if it is empty after a first key the field did not
    // take.
    if (entry.pending.empty() && key == key::kEnter) {
      moveDownAfterEnter(platform, form, false);
      continue;
    }
    if (!entry.pending.empty() && (key == key::kEnter || arrow)) {
      CommitOutcome outcome = commitEntry(platform, form, entry);
      // The entry stays pending, so the user goes on editing it in the same field.
      if (outcome == CommitOutcome::kRefused) continue;
      bool silent = outcome == CommitOutcome::kRestored;
      if (key == key::kEnter) {
        moveDownAfterEnter(platform, form, silent);
        continue;
      }
      if (!silent) formTone(platform, s.commitTone, kCommitMs);
    }
    if (key == key::kBackspace) {
      eraseLastKey(platform, form, entry);
      continue;
    }
    // Left and Right commit a pending entry too, but the marker stays where it is.
    if (arrow) {
      if (key == scan::kDown) markerDown(platform, form);
      if (key == scan::kUp) markerUp(platform, form);
      drawHelpLines(platform, form);
      continue;
    }
    typeKey(platform, form, entry, key);
  }
}

}  // namespace tastenmeister
