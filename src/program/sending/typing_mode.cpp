/*
 * Echoes each key at the panel's position, advances the panel and plays the key before the next
 * one is read. Esc is tested at the end of the loop, so it passes through the same steps and is
 * left in lastPlayedChar.
 */
#include "program/sending/typing_mode.h"

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "program/screen/text_panel.h"
#include "program/sending/play_char.h"

namespace tastenmeister {

void runTypingMode(ModeContext& context) {
  Platform& platform = context.platform;
  // Converted once, on the first run of the mode.
  static const std::string title = utf8ToCp437("╡ Buchstaben drücken: ([Esc]=Ende) ╞");
  static const std::string help = utf8ToCp437("Eingegebene Buchstaben werden gemorst.");
  drawModeScreen(platform, context.panel, title, help);
  uint8_t key;
  do {
    platform.gotoXY(context.panel.x, context.panel.y);
    key = platform.readKey();
    platform.write(key);
    panelAdvance(platform, context.panel);
    playChar(platform, context.params, context.lastPlayedChar, key);
  } while (key != key::kEsc);
}

}  // namespace tastenmeister
