#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/type_ahead.h"

namespace tastenmeister {

// Thrown when the program blocks for input that the script does not hold:
// the way a test ends a run that would otherwise wait for ever.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("script ended") {}
};

// One tone as the speaker sounded it, times in ms on the virtual clock.
struct Tone {
  int hertz;
  int64_t start;
  int64_t length;
  friend bool operator==(const Tone&, const Tone&) = default;
};

// A folder of its own under the system's temporary folder, removed on destruction.
class TempFolder {
 public:
  // Under base, or under the system's temporary folder when base is empty.
  explicit TempFolder(const std::filesystem::path& base = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file in the folder and returns its path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;
  // The bytes of a file in the folder ("" when missing).
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Holds the folder so that it exists before the Platform base is built.
struct SimFolderHolder {
  explicit SimFolderHolder(const std::filesystem::path& base) : tempFolder_(base) {}
  TempFolder tempFolder_;
};

// The platform of the behaviour tests: a virtual clock that moves only on
// waits, keys and button changes scripted with their arrival times, a log of
// tones and the text screen. Files live in a temporary folder of its own.
class SimPlatform : private SimFolderHolder, public Platform {
 public:
  // Files go to a fresh folder under base (default: the system's temporary folder).
  explicit SimPlatform(const std::filesystem::path& base = {});

  // --- Script ---
  // Key codes that arrive at time at (ms; default now). Bytes as they are.
  void keys(std::string_view codes, int64_t at = -1);
  void key(uint8_t code, int64_t at = -1);
  // An extended key: 0 and its scan code, arriving together.
  void extendedKey(uint8_t scanCode, int64_t at = -1);
  // Key codes pasted at time at, as the terminal delivers a paste: all at once.
  void paste(std::string_view codes, int64_t at = -1);
  // From now on keys that have arrived wait as on the real platform: typed
  // ones in the PC's keyboard buffer of 15 keystrokes (those that find it full
  // are dropped, with the bell), pasted ones whole beside it, and a key typed
  // while pasted ones wait drops the rest of the paste. Without this call
  // every scripted key waits for the program, however many.
  void boundTypeAhead() { typeAheadBound_ = true; }
  // Button 1 or 2 goes down (or up) at time at.
  void button(int number, bool down, int64_t at);
  // The clock's start: time of day and date at virtual time 0.
  void setClock(TimeOfDay time, CalendarDate date);
  void setSeed(uint64_t seed) { seed_ = seed; }

  // --- What happened ---
  int64_t now() const { return now_; }
  const std::vector<Tone>& tones() const { return tones_; }
  void clearTones() { tones_.clear(); }
  int beeps() const { return beeps_; }
  bool toneSounding() const { return toneStart_ >= 0; }
  // Called at every tone start, with the tone's pitch; lets a test look at
  // the screen at that moment.
  std::function<void(int hertz)> onToneOn;
  // Called before every key is taken, with the screen as the program left it.
  std::function<void()> onReadKey;
  const std::filesystem::path& folder() const { return tempFolder_.path(); }
  const TempFolder& files() const { return tempFolder_; }
  size_t keysLeft() const { return keys_.size(); }

  // --- Platform ---
  bool keyWaiting() override;
  uint8_t readKey() override;
  void toneOn(int hertz) override;
  void toneOff() override;
  void waitMs(int64_t ms) override;
  TimeOfDay timeOfDay() override;
  CalendarDate date() override;
  uint8_t gamePort() override;
  void idle() override;
  void useMorseKey(bool inUse) override { morseKeyInUse_ = inUse; }
  bool morseKeyInUse() const { return morseKeyInUse_; }

 protected:
  void beep() override { ++beeps_; }
  uint64_t randomSeed() override { return seed_; }

 private:
  struct ScriptedKey {
    int64_t at;
    uint8_t code;
    bool extendedPrefix = false;  // the 0 of an extended key: its scan code follows
    bool pasted = false;
    bool pasteStart = false;  // the first key of a paste
  };
  struct ButtonChange {
    int64_t at;
    int number;
    bool down;
  };
  int64_t at(int64_t when) const { return when < 0 ? now_ : when; }
  void scriptKey(ScriptedKey key);
  // Moves the keys that have arrived by now into the keyboard buffer.
  void admitArrivedKeys();
  // The next scripted event after now, or -1.
  int64_t nextEvent() const;

  int64_t now_ = 0;
  std::deque<ScriptedKey> keys_;
  bool typeAheadBound_ = false;
  TypeAhead buffer_;
  std::vector<ButtonChange> buttons_;
  // Button changes up to now are applied in order; the clock never goes back.
  size_t buttonsApplied_ = 0;
  bool buttonDown_[3] = {false, false, false};
  std::vector<Tone> tones_;
  int64_t toneStart_ = -1;
  int toneHertz_ = 0;
  int beeps_ = 0;
  bool morseKeyInUse_ = false;
  uint64_t seed_ = 12345;
  TimeOfDay startTime_{10, 0, 0, 0};
  CalendarDate startDate_{2026, 12, 22, 2};
};

// The screen row as UTF-8 text, trailing blanks kept, for readable test failures.
std::string rowText(const TextScreen& screen, int row);
// The text of columns from..to of a row, as UTF-8.
std::string cellsText(const TextScreen& screen, int row, int from, int to);

// The names of the files in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// The number of bytes this process has read from files so far.
uint64_t bytesReadSoFar();

}  // namespace tastenmeister
