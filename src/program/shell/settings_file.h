#pragma once

#include "platform/platform.h"
#include "program/form/form_table.h"

namespace tastenmeister {

// The settings file's name, in the working folder.
inline constexpr const char* kSettingsFileName = "morsinit.txt";

// Reads the ten lines of the settings file into the defaults of rows 1 to
// 10, creating the file from the built-in defaults when fileExists says it is
// missing. Throws RuntimeError at "loadSettings" when it cannot be created or read.
void loadSettings(Platform& platform, FormTable& form);

// Writes the values of rows 1 to 10 to the settings file, unchanged; a failed
// save throws RuntimeError at "saveSettings" and leaves the old file whole.
void saveSettings(Platform& platform, const FormTable& form);

}  // namespace tastenmeister
