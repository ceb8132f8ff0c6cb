/*
 * Replays scripted input against a virtual clock, now_, and logs the tones that result. Scripted
 * keys queue in keys_; once type-ahead is bounded, those that have arrived pass through buffer_
 * before the program gets them. Waits advance the clock by their length, while a blocking readKey
 * or idle jumps it to the next scripted event, or throws ScriptEnded when there is none. Button
 * changes are applied only when gamePort is asked, up to the current time.
 */
#include "sim/sim_platform.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include <stdlib.h>

#include "platform/cp437.h"
#include "platform/game_port_bits.h"
#include "platform/key_codes.h"

namespace tastenmeister {

TempFolder::TempFolder(const std::filesystem::path& base) {
  std::filesystem::path parent = base.empty() ? std::filesystem::temp_directory_path() : base;
  std::string pattern = (parent / "tasten-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so pattern holds the real folder name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A test may have taken away the folder's own permissions; without them remove_all could not
  // empty it. Errors are swallowed because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& name, std::string_view bytes) const {
  std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream closes on return, so the caller finds the bytes flushed to the file.
  return file;
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

SimPlatform::SimPlatform(const std::filesystem::path& base)
    : SimFolderHolder(base), Platform(tempFolder_.path()) {}

void SimPlatform::keys(std::string_view codes, int64_t when) {
  for (char code : codes) key(static_cast<uint8_t>(code), when);
}

void SimPlatform::key(uint8_t code, int64_t when) {
  scriptKey({at(when), code});
}

void SimPlatform::extendedKey(uint8_t scanCode, int64_t when) {
  scriptKey({at(when), key::kExtendedPrefix, true});
  // Takes the time the prefix was queued with, which scriptKey may have moved later, so the pair
  // arrives together.
  scriptKey({keys_.back().at, scanCode});
}

void SimPlatform::paste(std::string_view codes, int64_t when) {
  for (size_t i = 0; i < codes.size(); ++i) {
    scriptKey({at(when), static_cast<uint8_t>(codes[i]), false, true, i == 0});
  }
}

void SimPlatform::scriptKey(ScriptedKey scripted) {
  // Keys arrive in the order they are scripted.
  if (!keys_.empty()) scripted.at = std::max(scripted.at, keys_.back().at);
  keys_.push_back(scripted);
}

void SimPlatform::admitArrivedKeys() {
  if (!typeAheadBound_) return;
  while (!keys_.empty() && keys_.front().at <= now_) {
    const ScriptedKey& next = keys_.front();
    bool bell = false;
    if (next.pasted) {
      if (next.pasteStart) buffer_.pasteStarts();
      bell = buffer_.pasted(next.code, now_);
    } else if (next.extendedPrefix && keys_.size() > 1) {
      // Popping the prefix ends the life of next; the front is now the scan code, and the pair
      // enters the buffer as one keystroke.
      keys_.pop_front();
      bell = buffer_.typedExtended(keys_.front().code, now_);
    } else {
      bell = buffer_.typed(next.code, now_);
    }
    keys_.pop_front();
    if (bell) beep();
  }
}

void SimPlatform::button(int number, bool down, int64_t when) {
  // Kept in time order; changes at the same time stay in the order scripted.
  auto place =
      std::upper_bound(buttons_.begin(), buttons_.end(), when,
                       [](int64_t at, const ButtonChange& change) { return at < change.at; });
  buttons_.insert(place, ButtonChange{when, number, down});
  // The new change may belong before some already applied, so gamePort replays the whole list from
  // released buttons.
  buttonsApplied_ = 0;
  std::fill(std::begin(buttonDown_), std::end(buttonDown_), false);
}

void SimPlatform::setClock(TimeOfDay time, CalendarDate day) {
  startTime_ = time;
  startDate_ = day;
}

bool SimPlatform::keyWaiting() {
  if (typeAheadBound_) {
    admitArrivedKeys();
    return !buffer_.empty();
  }
  return !keys_.empty() && keys_.front().at <= now_;
}

uint8_t SimPlatform::readKey() {
  if (onReadKey) onReadKey();
  admitArrivedKeys();
  if (typeAheadBound_ && !buffer_.empty()) return buffer_.pop();
  if (keys_.empty()) throw ScriptEnded();
  // Blocking for a key costs virtual time: at 100, a key due at 250 moves the clock to 250, while
  // one due at 50 leaves it at 100.
  now_ = std::max(now_, keys_.front().at);
  if (typeAheadBound_) {
    admitArrivedKeys();
    return buffer_.pop();
  }
  uint8_t code = keys_.front().code;
  keys_.pop_front();
  return code;
}

void SimPlatform::toneOn(int hertz) {
  // A new pitch ends the sounding tone first, so on at 100 and again at 150 logs a tone of 50 ms.
  if (toneStart_ >= 0) toneOff();
  toneStart_ = now_;
  toneHertz_ = hertz;
  if (onToneOn) onToneOn(hertz);
}

void SimPlatform::toneOff() {
  // A start of -1 means silence, so switching off twice logs nothing more.
  if (toneStart_ < 0) return;
  tones_.push_back({toneHertz_, toneStart_, now_ - toneStart_});
  toneStart_ = -1;
}

void SimPlatform::waitMs(int64_t ms) {
  // Zero or negative waits are ignored, which keeps the clock from running backwards.
  if (ms > 0) now_ += ms;
}

namespace {
constexpr int64_t kMsPerDay = 86'400'000;

int64_t startMs(const TimeOfDay& t) {
  return ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + int64_t{t.hundredths} * 10;
}
}  // namespace

TimeOfDay SimPlatform::timeOfDay() {
  // Wraps at midnight: a start of 23:59:59.50 plus 700 ms is 86,400,200, which leaves 200 ms, or
  // 0:00:00.20.
  int64_t ms = (startMs(startTime_) + now_) % kMsPerDay;
  TimeOfDay t;
  t.hour = static_cast<uint16_t>(ms / 3'600'000);
  t.minute = static_cast<uint16_t>(ms / 60'000 % 60);
  t.second = static_cast<uint16_t>(ms / 1000 % 60);
  t.hundredths = static_cast<uint16_t>(ms / 10 % 100);
  return t;
}

CalendarDate SimPlatform::date() {
  using namespace std::chrono;
  // Counts midnights passed, not full days of running: the same start and 700 ms already give 1.
  int64_t daysPassed = (startMs(startTime_) + now_) / kMsPerDay;
  sys_days start =
      year_month_day{year{startDate_.year}, month{startDate_.month}, day{startDate_.day}};
  sys_days today = start + days{daysPassed};
  year_month_day ymd{today};
  CalendarDate result;
  result.year = static_cast<uint16_t>(int{ymd.year()});
  result.month = static_cast<uint16_t>(unsigned{ymd.month()});
  result.day = static_cast<uint16_t>(unsigned{ymd.day()});
  // c_encoding counts from Sunday as 0, so Tuesday, 22 December 2026, gives 2.
  result.weekday = static_cast<uint16_t>(weekday{today}.c_encoding());
  return result;
}

uint8_t SimPlatform::gamePort() {
  for (; buttonsApplied_ < buttons_.size() && buttons_[buttonsApplied_].at <= now_;
       ++buttonsApplied_) {
    const ButtonChange& change = buttons_[buttonsApplied_];
    // The number is also the array index, so other buttons are passed over.
    if (change.number == 1 || change.number == 2) buttonDown_[change.number] = change.down;
  }
  return gamePortByte(buttonDown_[1], buttonDown_[2]);
}

// Only times strictly after now count, so idle always moves the clock forward. At 100, with the
// front key due at 300 and a button change at 250, the result is 250.
int64_t SimPlatform::nextEvent() const {
  int64_t next = -1;
  auto consider = [&](int64_t when) {
    if (when > now_ && (next < 0 || when < next)) next = when;
  };
  if (!keys_.empty()) consider(keys_.front().at);
  auto later =
      std::upper_bound(buttons_.begin(), buttons_.end(), now_,
                       [](int64_t when, const ButtonChange& change) { return when < change.at; });
  if (later != buttons_.end()) consider(later->at);
  return next;
}

void SimPlatform::idle() {
  int64_t next = nextEvent();
  if (next < 0) throw ScriptEnded();
  now_ = next;
}

// Columns count from 1 and both ends are included. A glyph may take several UTF-8 bytes, so the
// text can be longer than the cells.
std::string cellsText(const TextScreen& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    appendUtf8(text, cp437ToUnicode(screen.at(column, row).glyph));
  }
  return text;
}

std::string rowText(const TextScreen& screen, int row) {
  return cellsText(screen, row, 1, TextScreen::kColumns);
}

uint64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value) {
    // The rchar counter covers bytes returned by read calls, even when they came from the cache.
    // Without that line the result is 0.
    if (name == "rchar:") return value;
  }
  return 0;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order; sorting makes the lists comparable. Subfolders are
  // listed too.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tastenmeister
