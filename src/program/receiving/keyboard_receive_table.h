#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tastenmeister {

// The longest code the receive mode collects; further key codes are dropped.
constexpr size_t kMaxReceiveCode = 255;

// The character of a code typed in the receive mode, the closing space
// included: the letters A-Z (as capitals) and digits 0-9 by their
// International Morse code followed by one space, and a lone space for a
// space. Nothing for any other code.
std::optional<uint8_t> receivedCharOf(std::string_view code);

}  // namespace tastenmeister
