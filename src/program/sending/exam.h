#pragma once

#include <string_view>

#include "program/sending/mode_context.h"

namespace tastenmeister {

// "Prüfung": the timed exam of random letters and its evaluation; speedText
// is the form's speed field, shown in the evaluation as typed.
void runExam(ModeContext& context, std::string_view speedText);

}  // namespace tastenmeister
