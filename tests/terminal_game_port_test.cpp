/*
 * Runs raw terminal mouse sequences through the decoder and the button state, and checks the game
 * port byte they give together with the joystick's buttons.
 */
#include "platform/real/game_port.h"

#include <gtest/gtest.h>

#include <string>

namespace tastenmeister {
namespace {

// The port byte after the terminal sent mouseBytes, with the joystick's buttons.
uint8_t portAfter(const std::string& mouseBytes, uint8_t joystickButtons = 0) {
  MouseButtons mouse;
  for (const InputEvent& event :
       decodeInput({reinterpret_cast<const uint8_t*>(mouseBytes.data()), mouseBytes.size()})) {
    mouse.apply(event);
  }
  return gamePortByte(mouse, joystickButtons);
}

// A held button clears its bit, so both together give 0xEF & 0xDF = 0xCF.
constexpr uint8_t kUp = 0xFF;
constexpr uint8_t kButton1 = 0xEF;  // bit 4 low
constexpr uint8_t kButton2 = 0xDF;  // bit 5 low
constexpr uint8_t kBoth = 0xCF;

struct Case {
  const char* what;
  std::string bytes;
  uint8_t joystick;
  uint8_t port;
};

// In the SGR form a final M presses and a final m releases the numbered button. X10 sends the
// button as a character offset by 32: space is 0, the double quote 2, and # is 3, a release that
// names no button, so both must be let go.
const Case kCases[] = {
    {"nothing held", "", 0, kUp},
    {"left button held", "\x1b[<0;5;5M", 0, kButton1},
    {"right button held", "\x1b[<2;5;5M", 0, kButton2},
    {"middle button is no key", "\x1b[<1;5;5M", 0, kUp},
    {"left pressed and released", "\x1b[<0;5;5M\x1b[<0;5;5m", 0, kUp},
    {"chord, left released first", "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<0;1;1m", 0, kButton2},
    {"keys between do not matter", "\x1b[<0;1;1Mab\x1b[A", 0, kButton1},
    {"X10 press", "\x1b[M !!", 0, kButton1},
    {"X10 release lets go of every button", "\x1b[M !!\x1b[M\"!!\x1b[M#!!", 0, kUp},
    {"joystick's first button", "", 1, kButton1},
    {"joystick's second button", "", 2, kButton2},
    {"mouse and joystick together", "\x1b[<0;1;1M", 2, kBoth},
};

TEST(GamePort, MouseButtonsAndJoystickBecomeThePortByte) {
  for (const Case& c : kCases)
    EXPECT_EQ(int(c.port), int(portAfter(c.bytes, c.joystick))) << c.what;
}

}  // namespace
}  // namespace tastenmeister
