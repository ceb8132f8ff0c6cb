/*
 * Splits the settings file's bytes into one text per parameter row, and joins such texts again for
 * saving. state_ and line_ last from one feed to the next, so a block may end anywhere, even
 * between CR and LF.
 */
#include "program/shell/settings_file_text.h"

namespace tastenmeister {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfText = 26;

}  // namespace

void SettingsTextReader::endLine() {
  ++line_;
  // After the last line line_ is past the array, and kEnded keeps feed from using it as an index.
  state_ = line_ == lines_.size() ? State::kEnded : State::kAfterCr;
}

bool SettingsTextReader::feed(std::string_view bytes) {
  for (char ch : bytes) {
    if (state_ == State::kEnded) return false;
    if (ch == kEndOfText) {
      state_ = State::kEnded;
      return false;
    }
    if (state_ == State::kAfterCr) {
      state_ = State::kText;
      // Any other byte already belongs to the new line, so CR CR gives an empty text.
      if (ch == kLf) continue;
    }
    if (ch == kCr) {
      endLine();
      continue;
    }
    if (state_ == State::kText) {
      std::string& text = lines_[line_];
      text += ch;
      if (text.size() == kSettingsLineLength) state_ = State::kSkip;
    }
  }
  return state_ != State::kEnded;
}

SettingsLines parseSettingsText(std::string_view bytes) {
  SettingsTextReader reader;
  reader.feed(bytes);
  return reader.lines();
}

std::string formatSettingsText(const SettingsLines& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace tastenmeister
