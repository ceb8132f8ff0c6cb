#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "machine/morse_key/morse_key_source.h"
#include "machine/terminal/input_events.h"

namespace tastenmeister {

// The Morse key as the game port shows it: the buttons of every source
// merged into the port byte, either source's button 1 as button 1.
//
// Input comes in reads; a quick tap can reach the program as its press and
// its release in one read. So every state of the buttons is shown by two
// port readings before the next one takes its place (two, because the
// keying loop asks for one button per reading): a tap is never lost.
class MorseKey {
 public:
  explicit MorseKey(std::vector<std::unique_ptr<MorseKeySource>> sources);
  ~MorseKey();
  MorseKey(const MorseKey&) = delete;
  MorseKey& operator=(const MorseKey&) = delete;

  // Follows one report from the terminal.
  void handleReport(const InputEvent& event);
  // The byte at port 0x201: bit 4 is 0 while button 1 is down, bit 5 while
  // button 2 is; every other bit is 1.
  uint8_t read();
  // True when a reading now gives what the last one did not: the program
  // must not wait before it reads again.
  bool changeUnread() const { return !waiting_.empty() || shown_ != lastRead_; }
  // True while a source has to be asked every millisecond.
  bool needsFastPolling() const;
  // What a wait must watch besides the terminal, or -1: readable when a
  // source's wakeFd() is (an epoll set of them where several have one).
  int wakeFd() const;
  // The terminal starts or stops reporting the key: nothing it said before
  // counts, no state waits to be shown.
  void forget();

 private:
  static constexpr int kReadsPerState = 2;
  // More states than this in one go are no taps any more: the newest replaces the last.
  static constexpr size_t kMaxWaiting = 64;

  uint8_t merged() const;
  // Queues the buttons' new state, if it is one.
  void follow(uint8_t buttons);
  // The next state takes the place of one read often enough.
  void advance();

  std::vector<std::unique_ptr<MorseKeySource>> sources_;
  std::vector<uint8_t> held_;  // each source's buttons as last seen
  uint8_t shown_ = 0;          // the buttons that readings give now
  int readsOfShown_ = kReadsPerState;
  std::deque<uint8_t> waiting_;  // the states after it, oldest first
  uint8_t lastRead_ = 0;
  // The sources' wake descriptors as one, once two sources have one (the console's switches and
  // a joystick's plugging).
  mutable int wakeSet_ = -1;
  mutable std::vector<int> inWakeSet_;
};

}  // namespace tastenmeister
