#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/real/morse_key/joystick.h"
#include "platform/real/sdl_subsystem.h"

namespace tastenmeister {
namespace {

// SDL's virtual joystick stands in for one plugged in while the program runs.
TEST(Joystick, FirstTwoButtonsOfAJoystickPluggedInWhileRunning) {
  Joystick joystick;
  EXPECT_EQ(0, joystick.held());  // none plugged in: no error

  SdlSubsystem sdl(SDL_INIT_JOYSTICK);
  ASSERT_TRUE(sdl.started());
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, 4, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* plugged = SDL_JoystickOpen(index);
  ASSERT_NE(nullptr, plugged);

  struct Case {
    bool first, second, third;
    uint8_t down;
  };
  for (const Case& c : {Case{true, false, false, 1}, Case{false, true, false, 2},
                        Case{true, true, true, 3}, Case{false, false, true, 0}}) {
    SDL_JoystickSetVirtualButton(plugged, 0, c.first);
    SDL_JoystickSetVirtualButton(plugged, 1, c.second);
    SDL_JoystickSetVirtualButton(plugged, 2, c.third);
    EXPECT_EQ(c.down, joystick.held()) << c.first << c.second << c.third;
  }

  SDL_JoystickSetVirtualButton(plugged, 0, 1);
  EXPECT_EQ(1, joystick.held());
  SDL_JoystickClose(plugged);
  SDL_JoystickDetachVirtual(index);
  EXPECT_EQ(0, joystick.held());  // unplugged with the button held
}

}  // namespace
}  // namespace tastenmeister
