#pragma once

#include "program/form/form_table.h"
#include "platform/platform.h"

namespace tastenmeister {

enum class FormResult {
  kExit,     // an exit key with no entry pending ("h")
  kCommand,  // Enter on a command field with every number field valid ("e")
};

// Runs the form from field (1, 1) until the user leaves it or starts a command.
FormResult runForm(Platform& platform, FormTable& form);

}  // namespace tastenmeister
