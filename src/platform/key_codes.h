#pragma once

#include <cstdint>

namespace tastenmeister {

// The DOS key codes the program reads: a plain key is its byte; an extended
// key comes as kExtendedPrefix followed by its scan code.
namespace key {

constexpr uint8_t kExtendedPrefix = 0;
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kSpace = 32;

}  // namespace key

// Scan codes of the extended keys, the byte after kExtendedPrefix.
namespace scan {

constexpr uint8_t kShiftTab = 15;
constexpr uint8_t kF1 = 59;
constexpr uint8_t kF6 = 64;
constexpr uint8_t kF10 = 68;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPageUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPageDown = 81;
constexpr uint8_t kInsert = 82;
constexpr uint8_t kDelete = 83;
constexpr uint8_t kF11 = 133;
constexpr uint8_t kF12 = 134;

}  // namespace scan

}  // namespace tastenmeister
