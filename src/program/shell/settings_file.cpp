#include "program/shell/settings_file.h"

#include "platform/files/text_file.h"
#include "program/shell/main_form_rows.h"
#include "program/shell/settings_file_text.h"

namespace tastenmeister {

namespace {

// Far beyond any real settings file (ten short lines): a file that has not
// given its ten lines by then (gigabytes of NUL bytes without a line end)
// gives no more of them, and the rest of the rows are empty.
constexpr size_t kReadLimit = 4 * 1024 * 1024;

}  // namespace

void loadSettings(Platform& platform, FormTable& form) {
  constexpr std::string_view kLocation = "loadSettings";
  const std::string path = platform.hostPath(kSettingsFileName);
  if (!platform.fileExists(kSettingsFileName)) {
    // The defaults are still the built-in ones here, so a missing file starts from them.
    SettingsLines defaults;
    for (size_t i = 0; i < defaults.size(); ++i)
      defaults[i] = form.row(static_cast<int>(i) + 1).defaultText;
    replaceFile(path, formatSettingsText(defaults), kLocation);
  }
  // Only what the ten lines need is read, however large the file is.
  SettingsTextReader reader;
  size_t left = kReadLimit;
  readFileBlocks(path, kLocation, [&](std::string_view bytes) {
    bytes = bytes.substr(0, left);
    left -= bytes.size();
    return reader.feed(bytes) && left > 0;
  });
  for (size_t i = 0; i < reader.lines().size(); ++i)
    form.row(static_cast<int>(i) + 1).defaultText = reader.lines()[i];
}

void saveSettings(Platform& platform, const FormTable& form) {
  SettingsLines values;
  for (size_t i = 0; i < values.size(); ++i) values[i] = form.row(static_cast<int>(i) + 1).value;
  replaceFile(platform.hostPath(kSettingsFileName), formatSettingsText(values), "saveSettings");
}

}  // namespace tastenmeister
