#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text_screen.h"

namespace tastenmeister {

// Time of day as the PC clock gives it.
struct TimeOfDay {
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t hundredths = 0;
};

// The date; weekday 0 is Sunday.
struct CalendarDate {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t weekday = 0;
};

// The one seam between the program and the machine (docs/design.md).
// RealPlatform drives the terminal, the sound card and the Morse key;
// SimPlatform (tests) runs on a virtual clock with scripted keys and a log of
// tones. What it carries: the console as a text screen model that both keep
// alike, so a test reads what the terminal shows; keys as DOS key codes;
// tones and waits on one logical timeline, each wait ending where the one
// before ended plus its length; the clock, random numbers and the game port.
// What it does not carry: files, which are real on both platforms, in the
// working folder that hostPath resolves names against.
class Platform {
 public:
  virtual ~Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // --- Console: every write lands in the text screen model. ---
  const TextScreen& screen() const { return screen_; }
  void gotoXY(int column, int row) { screen_.gotoXY(column, row); }
  void setTextColour(int colour) { screen_.setTextColour(colour); }
  void setBackground(int colour) { screen_.setBackground(colour); }
  void clearScreen() { screen_.clear(); }
  // One byte through the console's ordinary output (7 beeps, 8/10/13 move).
  void write(uint8_t byte);
  void write(std::string_view cp437Text);

  // --- Keyboard ---
  // True while a key code is waiting; takes nothing. An extended key counts
  // as waiting until both of its codes are read.
  virtual bool keyWaiting() = 0;
  // Blocks until a key code is there and takes it, without echo. An extended
  // key gives 0 first and its scan code on the next call.
  virtual uint8_t readKey() = 0;

  // --- Speaker and wait ---
  virtual void toneOn(int hertz) = 0;
  virtual void toneOff() = 0;
  // Blocks for ms milliseconds (any non-negative length; negative waits
  // nothing). Waits add up on the sound's timeline, each ending ms after the
  // one before; the real platform returns up to the sound's lookahead (30 ms)
  // before that end, so that the next tone is stamped in time.
  virtual void waitMs(int64_t ms) = 0;
  // A tone: on at hertz, ms milliseconds, off.
  void tone(int hertz, int64_t ms) {
    toneOn(hertz);
    waitMs(ms);
    toneOff();
  }

  // --- Clock ---
  virtual TimeOfDay timeOfDay() = 0;
  virtual CalendarDate date() = 0;

  // --- Random numbers ---
  void seedRandom() { random_.seed(randomSeed()); }
  // Uniform whole number from 0 to n - 1 (n >= 1).
  int randomBelow(int n);

  // --- Game port ---
  // The byte at port 0x201: bit 4 is 0 while button 1 is down, bit 5 while button 2 is.
  virtual uint8_t gamePort() = 0;
  // Called between the polls of a waiting loop: the real platform blocks
  // until input arrives (or about 1 ms passes while a joystick's buttons
  // must be polled); the simulated one moves its clock to the next scripted
  // event.
  virtual void idle() = 0;
  // The Morse key is in use from now on (true), or no longer (false). Only
  // meanwhile does the real platform have the terminal report mouse buttons
  // and Ctrl keys; elsewhere the terminal's own text selection works.
  virtual void useMorseKey(bool inUse) = 0;

  // --- Files ---
  // A file name counts up to this many characters; the rest is cut off.
  static constexpr size_t kFileNameLength = 79;
  // The host path of a CP437 file name typed in the form or built in: its
  // first kFileNameLength characters converted to UTF-8, relative to the
  // platform's working folder.
  std::string hostPath(std::string_view cp437Name) const;
  // Whether the file of a name can be used: opened at its hostPath for
  // reading and writing. Where it cannot, kNoDescriptorFree says that the
  // fault is the process's, which may open no more files (EMFILE, ENFILE).
  enum class FileCheck { kUsable, kMissing, kNoDescriptorFree };
  FileCheck checkFile(std::string_view cp437Name) const;
  // True when the name is not empty and the file is usable. Never fails, never blocks.
  bool fileExists(std::string_view cp437Name) const {
    return checkFile(cp437Name) == FileCheck::kUsable;
  }

 protected:
  // workingFolder is where relative file names lie ("" for the current directory).
  explicit Platform(std::string workingFolder) : folder_(std::move(workingFolder)) {}
  // The console bell (byte 7).
  virtual void beep() = 0;
  // The seed that seedRandom uses; the real one comes from the clock.
  virtual uint64_t randomSeed() = 0;

 private:
  TextScreen screen_;
  std::mt19937_64 random_;
  std::string folder_;
};

// Keeps the Morse key in use for its own lifetime, whichever way the scope is left.
class MorseKeyInUse {
 public:
  explicit MorseKeyInUse(Platform& platform) : platform_(platform) { platform_.useMorseKey(true); }
  ~MorseKeyInUse() { platform_.useMorseKey(false); }
  MorseKeyInUse(const MorseKeyInUse&) = delete;
  MorseKeyInUse& operator=(const MorseKeyInUse&) = delete;

 private:
  Platform& platform_;
};

}  // namespace tastenmeister
