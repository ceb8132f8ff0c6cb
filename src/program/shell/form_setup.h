#pragma once

#include "program/form/form_table.h"
#include "program/shell/main_form_rows.h"

namespace tastenmeister {

// The main screen's form: its settings and the rows of mainFormRows with
// their built-in defaults; every value empty.
FormTable makeMainForm();

}  // namespace tastenmeister
