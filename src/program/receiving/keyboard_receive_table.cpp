/*
 * Turns a typed code with its closing space into a character by stripping that space and looking
 * up the rest.
 */
#include "program/receiving/keyboard_receive_table.h"

#include "program/sending/morse_code_table.h"

namespace tastenmeister {

std::optional<uint8_t> receivedCharOf(std::string_view code) {
  if (code == " ") return ' ';
  if (code.size() < 2 || code.back() != ' ') return std::nullopt;
  code.remove_suffix(1);
  return characterOfCode(code);
}

}  // namespace tastenmeister
