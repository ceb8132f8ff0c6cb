/*
 * Turns a received code string back into its character by linear search through a table derived
 * from the sending side's codes.
 */
#include "receiving/keyboard_receive_table.h"

#include <array>
#include <string>

#include "sending/morse_code_table.h"

namespace tastenmeister {

namespace {

struct ReceiveEntry {
  std::string code;
  uint8_t character;
};

// 26 letters, 10 digits and the space.
using ReceiveTable = std::array<ReceiveEntry, 37>;

ReceiveTable makeReceiveTable() {
  ReceiveTable table;
  size_t next = 0;
  auto add = [&](uint8_t character) {
    // The blank ends the letter: E is stored as ". ", so a bare "." finds nothing.
    table[next++] = {std::string(internationalCodeOf(character)) + ' ', character};
  };
  for (uint8_t c = 'A'; c <= 'Z'; ++c) add(c);
  for (uint8_t c = '0'; c <= '9'; ++c) add(c);
  // After 26 letters and 10 digits next is 36, the last slot.
  table[next] = {" ", ' '};
  return table;
}

}  // namespace

std::optional<uint8_t> receivedCharOf(std::string_view code) {
  static const ReceiveTable table = makeReceiveTable();
  for (const ReceiveEntry& entry : table) {
    if (entry.code == code) return entry.character;
  }
  return std::nullopt;
}

}  // namespace tastenmeister
