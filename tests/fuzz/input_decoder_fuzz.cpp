// The terminal input decoder on any bytes: fed whole or in pieces it gives
// the same events, every key code it gives is one a DOS program knows,
// pasted text types no control code but Tab and Enter, and every Ctrl change
// names Left or Right Ctrl.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/terminal/input_decoder.h"

using tastenmeister::InputDecoder;
using tastenmeister::InputEvent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + data[0] % 7;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  std::vector<InputEvent> whole = tastenmeister::decodeInput(bytes);

  InputDecoder decoder;
  std::vector<InputEvent> pieces;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), pieces);
  }
  decoder.finish(pieces);
  if (pieces != whole) __builtin_trap();
  for (const InputEvent& event : whole) {
    bool keyCode =
        event.kind == InputEvent::Kind::kKey || event.kind == InputEvent::Kind::kPastedKey;
    if (keyCode && event.code == 0) __builtin_trap();
    // Pasted text types no control codes but Tab and Enter.
    bool pastedControl = event.code < 0x20 || event.code == 0x7F;
    if (event.kind == InputEvent::Kind::kPastedKey && pastedControl && event.code != 9 &&
        event.code != 13) {
      __builtin_trap();
    }
    bool ctrl =
        event.kind == InputEvent::Kind::kCtrlPress || event.kind == InputEvent::Kind::kCtrlRelease;
    if (ctrl && event.code > 1) __builtin_trap();
  }
  return 0;
}
