#pragma once

#include <cstdint>
#include <string>

#include "program/form/form_table.h"
#include "platform/platform.h"

namespace tastenmeister {

// What one run of the form keeps about the entry being typed.
struct FormEntry {
  // Typed into the current field and not yet committed; never longer than
  // the field's maxLength, and empty whenever the current field changes.
  std::string pending;
  // Commits refused by the number check during this run; only a restore of
  // a default sets it back to 0.
  int rejectedCount = 0;
};

enum class CommitOutcome {
  kRefused,   // the entry stays pending; nothing moves
  kAccepted,  // the entry is the field's value now
  kRestored,  // too many refusals: the default is the value now, heard as the error tone alone
};

// Offers a typed key to the current field: a new entry first blanks the
// field and empties its value, then the key is taken if the field's type and
// length allow it.
void typeKey(Platform& platform, FormTable& form, FormEntry& entry, uint8_t key);

// Removes the last pending character and blanks its cell. Needs a pending entry.
void eraseLastKey(Platform& platform, const FormTable& form, FormEntry& entry);

// Tests and stores the pending entry of the current field. Needs a pending
// entry. Sounds the error tone on a refusal; the commit tone is the caller's.
CommitOutcome commitEntry(Platform& platform, FormTable& form, FormEntry& entry);

// True when every number field in use passes the number check; otherwise the
// error tone sounds once.
bool commandAllowed(Platform& platform, const FormTable& form);

}  // namespace tastenmeister
