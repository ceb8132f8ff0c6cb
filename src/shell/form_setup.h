#pragma once

#include "form/form_table.h"
#include "shell/main_form_rows.h"

namespace tastenmeister {

// The main screen's form: its settings and the rows of mainFormRows with
// their built-in defaults; every value empty.
FormTable makeMainForm();

}  // namespace tastenmeister
