#include "program/receiving/keying_decoder.h"

#include <algorithm>
#include <span>

#include "program/sending/morse_code_table.h"

namespace tastenmeister {

namespace {

// Signed 32-bit difference; wraps like the 32-bit registers it was made for.
int32_t difference(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

int16_t low16(int32_t value) {
  return static_cast<int16_t>(value);
}

// Halfway between h and l, with the sum wrapping in 16 bits and the halving
// truncating toward zero.
int16_t halfway16(int16_t h, int16_t l) {
  int16_t sum = static_cast<int16_t>(h + l);
  return static_cast<int16_t>(sum / 2);
}

// The word-gap bound, three letter gaps, formed in 16 bits.
int16_t threefold16(int16_t threshold) {
  return static_cast<int16_t>(3 * threshold);
}

// halfway16 of the largest of 0 and the lengths and the smallest of the lengths.
int16_t thresholdOf(std::span<const int16_t> lengths) {
  int16_t largest = std::max<int16_t>(0, *std::ranges::max_element(lengths));
  int16_t smallest = *std::ranges::min_element(lengths);
  return halfway16(largest, smallest);
}

}  // namespace

int32_t clockStamp(const TimeOfDay& reading) {
  uint32_t stamp = uint32_t{reading.hour} * 360000u + uint32_t{reading.minute} * 6000u +
                   uint32_t{reading.second} * 100u + uint32_t{reading.hundredths};
  return static_cast<int32_t>(stamp);
}

uint8_t codeToChar(std::string_view code) {
  return characterOfCode(code).value_or('~');
}

std::string KeyingDecoder::signalStarts(int32_t pressStamp) {
  if (signalCount_ < 12) ++signalCount_;
  pressStamp_ = pressStamp;
  std::string shown;
  if (signalCount_ == 1) {
    pauseLength_ = 0;
    return shown;
  }
  pauseLength_ = difference(pressStamp_, releaseStamp_);
  if (signalCount_ <= 10) {
    calibrationPauses_[signalCount_ - 1] = low16(pauseLength_);
  } else if (signalCount_ == 11) {
    // Catch-up: the ten calibration signals decoded at once, in 16 bits.
    calibrationPauses_[10] = low16(pauseLength_);
    int16_t wordGap = threefold16(letterGapThreshold_);
    for (int k = 1; k <= 10; ++k) {
      appendElement(calibrationSignals_[k] > dotDashThreshold_);
      if (calibrationPauses_[k] > letterGapThreshold_) emitLetter(shown);
      if (calibrationPauses_[k] > wordGap) shown += ' ';
    }
  } else {
    // Live: the previous signal and the pause that just ended, in 32 bits.
    appendElement(signalLength_ > int32_t{dotDashThreshold_});
    if (pauseLength_ > int32_t{letterGapThreshold_}) emitLetter(shown);
    if (pauseLength_ > int32_t{threefold16(letterGapThreshold_)}) shown += ' ';
  }
  return shown;
}

void KeyingDecoder::signalEnds(int32_t releaseStamp) {
  releaseStamp_ = releaseStamp;
  signalLength_ = difference(releaseStamp_, pressStamp_);
  if (signalCount_ >= 1 && signalCount_ <= 10) {
    calibrationSignals_[signalCount_] = low16(signalLength_);
  }
  if (signalCount_ == 10) calibrate();
}

void KeyingDecoder::appendElement(bool dash) {
  if (code_.size() < kMaxCodeLength) code_ += dash ? '-' : '.';
}

void KeyingDecoder::emitLetter(std::string& shown) {
  shown += static_cast<char>(codeToChar(code_));
  code_.clear();
}

void KeyingDecoder::calibrate() {
  dotDashThreshold_ = thresholdOf(std::span(calibrationSignals_).subspan(1, 10));
  // Only the nine pauses between the first ten signals.
  letterGapThreshold_ = thresholdOf(std::span(calibrationPauses_).subspan(1, 9));
}

}  // namespace tastenmeister
