#include "shell/settings_file.h"

#include "platform/text_file.h"
#include "shell/main_form_rows.h"
#include "shell/settings_file_text.h"

namespace tastenmeister {

static_assert(kSettingsLineCount == kParameterRows);

void loadSettings(Platform& platform, FormTable& form) {
  constexpr std::string_view kLocation = "loadSettings";
  const std::filesystem::path path = platform.hostPath(kSettingsFileName);
  if (!platform.fileExists(kSettingsFileName)) {
    // The defaults are still the built-in ones here, so a missing file starts from them.
    SettingsLines defaults;
    for (size_t i = 0; i < defaults.size(); ++i)
      defaults[i] = form.row(static_cast<int>(i) + 1).defaultText;
    replaceFile(path, formatSettingsText(defaults), kLocation);
  }
  // Only what the ten lines need is read, however large the file is.
  SettingsTextReader reader;
  readFileBlocks(path, kLocation, [&](std::string_view bytes) { return reader.feed(bytes); });
  for (size_t i = 0; i < reader.lines().size(); ++i)
    form.row(static_cast<int>(i) + 1).defaultText = reader.lines()[i];
}

void saveSettings(Platform& platform, const FormTable& form) {
  SettingsLines values;
  for (size_t i = 0; i < values.size(); ++i) values[i] = form.row(static_cast<int>(i) + 1).value;
  replaceFile(platform.hostPath(kSettingsFileName), formatSettingsText(values), "saveSettings");
}

}  // namespace tastenmeister
