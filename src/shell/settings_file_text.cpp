#include "shell/settings_file_text.h"

namespace tastenmeister {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfText = 26;

// Walks the bytes line by line; once byte 26 or the end is met, it stays ended.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {}

  std::string nextLine() {
    std::string text;
    if (ended_) return text;
    while (text.size() < kSettingsLineLength) {
      if (atEnd()) return text;
      char ch = bytes_[pos_];
      if (ch == kCr) break;
      text += ch;
      ++pos_;
    }
    skipRestOfLine();
    return text;
  }

 private:
  // True at byte 26 or past the last byte, and from then on.
  bool atEnd() {
    if (pos_ >= bytes_.size() || bytes_[pos_] == kEndOfText) ended_ = true;
    return ended_;
  }

  void skipRestOfLine() {
    while (!atEnd()) {
      char ch = bytes_[pos_++];
      if (ch != kCr) continue;
      if (pos_ < bytes_.size() && bytes_[pos_] == kLf) ++pos_;
      return;
    }
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace

SettingsLines parseSettingsText(std::string_view bytes) {
  LineReader reader(bytes);
  SettingsLines lines;
  for (std::string& line : lines) line = reader.nextLine();
  return lines;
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
