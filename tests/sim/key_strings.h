#pragma once

#include <cstdint>
#include <string>

#include "platform/key_codes.h"

namespace tastenmeister {

// An extended key as the keyboard delivers it: the prefix and the scan code.
inline std::string extendedKeyString(uint8_t scanCode) {
  return {static_cast<char>(key::kExtendedPrefix), static_cast<char>(scanCode)};
}

// The cursor keys as scripted key strings.
inline const std::string kUp = extendedKeyString(scan::kUp);
inline const std::string kDown = extendedKeyString(scan::kDown);
inline const std::string kLeft = extendedKeyString(scan::kLeft);
inline const std::string kRight = extendedKeyString(scan::kRight);

}  // namespace tastenmeister
