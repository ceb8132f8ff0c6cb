#pragma once

#include <array>
#include <string>
#include <string_view>

#include "program/shell/main_form_rows.h"

namespace tastenmeister {

// A line gives at most this many characters; the rest of it is skipped.
inline constexpr size_t kSettingsLineLength = 80;

// The settings file holds one line per parameter row.
using SettingsLines = std::array<std::string, kParameterRows>;

// Reads the ten texts from the settings file's bytes as they come, in pieces
// of any size, keeping no more than the texts themselves. A text ends at CR,
// at byte 26, at the end of the bytes or after 80 characters; the rest of
// its line is skipped up to and including the next CR and one LF right after
// it. Byte 26 or the end of the bytes leaves every further text empty. An LF
// without a CR before it is a character of the text. Never fails.
class SettingsTextReader {
 public:
  // Takes the next bytes; false once the ten texts are complete and nothing
  // more is needed.
  bool feed(std::string_view bytes);
  // The texts, once the bytes have ended (or no more were needed).
  const SettingsLines& lines() const { return lines_; }

 private:
  enum class State { kText, kSkip, kAfterCr, kEnded };
  void endLine();

  SettingsLines lines_;
  size_t line_ = 0;
  State state_ = State::kText;
};

// The ten texts that all of bytes give.
SettingsLines parseSettingsText(std::string_view bytes);

// The settings file's bytes for ten texts: each text as it is, then CR LF.
std::string formatSettingsText(const SettingsLines& lines);

}  // namespace tastenmeister
