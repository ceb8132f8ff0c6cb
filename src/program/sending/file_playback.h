#pragma once

#include <string_view>

#include "program/sending/mode_context.h"

namespace tastenmeister {

// "Datei morsen": shows and sounds the named file (CP437 name from the form),
// with word and sentence jumps, until its end or Esc.
void runFilePlayback(ModeContext& context, std::string_view fileName);

}  // namespace tastenmeister
