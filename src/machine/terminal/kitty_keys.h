#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/terminal/input_events.h"

namespace tastenmeister {

// The parameters of a CSI sequence: fields split by ';', each of sub-fields
// split by ':'; an empty one is 0. Nothing when another byte is in them or a
// number is larger than any Unicode code point.
using CsiFields = std::vector<std::vector<uint32_t>>;
std::optional<CsiFields> csiFields(std::string_view parameters);

// What a key report of the kitty keyboard protocol says happened: the
// sub-field after the modifiers (absent: a press).
enum class KeyAction : uint8_t { kPress, kRepeat, kRelease };
// Nothing when the modifiers field is malformed.
std::optional<KeyAction> keyAction(const CsiFields& fields);

// "CSI key:shifted ; modifiers:action ; text u" of the kitty keyboard
// protocol: Left and Right Ctrl going down or up, every other key pressed or
// repeated as the DOS key codes the same key gives without the protocol.
// Releases of other keys, and keys no DOS program knows, give nothing.
void decodeKittyKey(const CsiFields& fields, std::vector<InputEvent>& out);

}  // namespace tastenmeister
