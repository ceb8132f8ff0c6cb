#pragma once

#include <cstdint>

#include "machine/terminal/input_events.h"

namespace tastenmeister {

// One device that serves as the Morse key's two buttons. A new kind of key
// (a MIDI adapter, a serial line) is one more of these, handed to MorseKey.
class MorseKeySource {
 public:
  static constexpr uint8_t kButton1 = 1;
  static constexpr uint8_t kButton2 = 2;

  virtual ~MorseKeySource() = default;
  // The buttons held now: kButton1, kButton2 or both.
  virtual uint8_t held() = 0;
  // Follows one report from the terminal; true when it was this source's.
  virtual bool acceptReport(const InputEvent& event) {
    (void)event;
    return false;
  }
  // True while only asking every millisecond notices a change: nothing
  // wakes the program's wait when a button goes down.
  virtual bool needsFastPolling() const { return false; }
  // A descriptor that becomes readable when the source has news the
  // terminal does not bring (a device plugged in); -1 for none.
  virtual int wakeFd() const { return -1; }
  // The terminal starts or stops reporting this source: nothing it said
  // before counts as held any more.
  virtual void forget() {}
};

}  // namespace tastenmeister
