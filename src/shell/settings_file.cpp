#include "shell/settings_file.h"

namespace tastenmeister {

// Placeholder until the settings file lands: the built-in defaults stay.
void loadSettings(Platform&, FormTable&) {}
void saveSettings(Platform&, const FormTable&) {}

}  // namespace tastenmeister
