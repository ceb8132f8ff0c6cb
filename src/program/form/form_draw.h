#pragma once

#include "program/form/form_table.h"
#include "platform/platform.h"

namespace tastenmeister {

// Draws every label and value and the marker at field (1, 1); an empty text
// or number value first takes its default.
void drawForm(Platform& platform, FormTable& form);

// Moves the current row one down (or up), wrapping at the ends; the new
// marker is drawn before the old one is blanked.
void markerDown(Platform& platform, FormTable& form);
void markerUp(Platform& platform, FormTable& form);

// Blanks rows 23 and 24 inside the frame and centres the current field's help there.
void drawHelpLines(Platform& platform, const FormTable& form);

}  // namespace tastenmeister
