#include "program/receiving/keyboard_receive.h"

#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "program/receiving/keyboard_receive_table.h"
#include "program/screen/text_panel.h"

namespace tastenmeister {

void runKeyboardReceive(ModeContext& context) {
  Platform& platform = context.platform;
  static const std::string title =
      utf8ToCp437("╡ \".\" oder \"-\" drücken, LEER = nächstes Zeichen ╞");
  static const std::string help =
      utf8ToCp437("Die eingegebenen Morsezeichen werden in Klartext übersetzt und gepiept.");
  drawModeScreen(platform, context.panel, title, help);

  for (;;) {
    std::string code;
    platform.gotoXY(context.panel.x, context.panel.y);
    uint8_t key;
    do {
      key = platform.readKey();
      // Every key code joins the code, Backspace and the halves of an
      // extended key included, until the code is full.
      if (code.size() < kMaxReceiveCode) code += static_cast<char>(key);
      if (key == '.') platform.tone(context.params.toneHz, 200);
      if (key == '-') platform.tone(context.params.toneHz, 600);
    } while (key != key::kSpace && key != key::kEnter && key != key::kEsc);
    if (key != key::kSpace) return;

    // A full code has lost its closing space and so matches nothing.
    if (std::optional<uint8_t> character = receivedCharOf(code)) {
      platform.gotoXY(context.panel.x, context.panel.y);
      platform.write(*character);
      panelAdvance(platform, context.panel);
    }
  }
}

}  // namespace tastenmeister
