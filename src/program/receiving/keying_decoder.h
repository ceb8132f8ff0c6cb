#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tastenmeister {

// Hundredths of a second since midnight, in signed 32-bit arithmetic.
int32_t clockStamp(const TimeOfDay& reading);

// The letter or digit whose International code is exactly code; "~" for any
// other code, the empty one included.
uint8_t codeToChar(std::string_view code);

// The adaptive decoder of a straight key: it learns the user's dot/dash and
// letter-gap thresholds from the first ten signals, shows those ten at the
// start of the eleventh, and from then on decodes one element per signal.
// Times are clock stamps in hundredths; the decoder reads no clock itself.
class KeyingDecoder {
 public:
  // A code longer than this drops further elements.
  static constexpr size_t kMaxCodeLength = 255;

  // A signal begins at pressStamp (a key-down or a keyboard key). Returns
  // the characters to show now, in order: letters, "~" and spaces.
  std::string signalStarts(int32_t pressStamp);
  // The current signal ends at releaseStamp; the tenth one sets the thresholds.
  void signalEnds(int32_t releaseStamp);

  // 1 for the first signal; it stops at 12.
  int16_t signalCount() const { return signalCount_; }
  int16_t dotDashThreshold() const { return dotDashThreshold_; }
  int16_t letterGapThreshold() const { return letterGapThreshold_; }
  // The elements of the letter still being keyed.
  const std::string& code() const { return code_; }

 private:
  void appendElement(bool dash);
  // The letter of the code so far, which then starts empty.
  void emitLetter(std::string& shown);
  void calibrate();

  int16_t signalCount_ = 0;
  int32_t pressStamp_ = 0;
  int32_t releaseStamp_ = 0;
  int32_t signalLength_ = 0;
  int32_t pauseLength_ = 0;
  // Index 1..10: signal k and the pause after it, as their low 16 bits.
  std::array<int16_t, 11> calibrationSignals_{};
  std::array<int16_t, 11> calibrationPauses_{};
  int16_t dotDashThreshold_ = 0;
  int16_t letterGapThreshold_ = 0;
  std::string code_;
};

}  // namespace tastenmeister
