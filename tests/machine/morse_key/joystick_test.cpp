#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>

#include "machine/morse_key/joystick.h"
#include "machine/morse_key/joystick_watch.h"
#include "machine/sdl_subsystem.h"

namespace tastenmeister {
namespace {

namespace fs = std::filesystem;

// A folder of its own standing in for /dev/input.
class InputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tasten-input-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path folder() const { return root_ / "input"; }
  void plug(const char* node) const { std::ofstream(folder() / node).put('\0'); }
  static bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }

  fs::path root_;
};

TEST_F(InputFolder, WatchWakesForDevicesAndTellsJoysticksApart) {
  // The folder is not there yet: its parent is watched until it comes.
  JoystickWatch watch(folder().string());
  ASSERT_GE(watch.fd(), 0);
  EXPECT_FALSE(readable(watch.fd()));
  EXPECT_FALSE(watch.joystickPresent());

  fs::create_directories(folder());
  ASSERT_TRUE(readable(watch.fd()));
  EXPECT_TRUE(watch.drainChanges());
  EXPECT_FALSE(readable(watch.fd()));  // taken: the next wait sleeps again

  // A mouse's nodes: no kernel device behind this event node reports buttons.
  plug("mouse0");
  plug("event99999");
  ASSERT_TRUE(readable(watch.fd()));
  EXPECT_TRUE(watch.drainChanges());
  EXPECT_FALSE(watch.joystickPresent());

  plug("js0");
  ASSERT_TRUE(readable(watch.fd()));
  EXPECT_TRUE(watch.drainChanges());
  EXPECT_TRUE(watch.joystickPresent());
  EXPECT_FALSE(watch.drainChanges());
}

TEST(JoystickButtons, TakenFromAnInputDevicesKeyCapabilities) {
  struct Case {
    const char* device;
    const char* capabilities;
    bool joystick;
  };
  for (const Case& c : {
           Case{"mouse: BTN_LEFT to BTN_TASK", "1f0000 0 0 0 0", false},
           Case{"gamepad: BTN_SOUTH to BTN_THUMBR", "7fff000000000000 0 0 0 0", true},
           Case{"joystick: BTN_TRIGGER only", "100000000 0 0 0 0", true},
           Case{"pad with BTN_TRIGGER_HAPPY1 only", "1 0 0 0 0 0 0 0 0 0 0 0", true},
           Case{"keyboard", "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe", false},
           Case{"nothing", "0", false},
       }) {
    EXPECT_EQ(c.joystick, hasJoystickButtons(c.capabilities)) << c.device;
  }
}

// SDL's virtual joystick stands in for one plugged in while the program
// runs; a node in the folder says that one has come.
TEST_F(InputFolder, FirstTwoButtonsOfAJoystickPluggedInWhileRunning) {
  fs::create_directories(folder());
  Joystick joystick(folder().string());
  EXPECT_EQ(0, joystick.held());  // none plugged in: no error
  EXPECT_FALSE(joystick.needsFastPolling());
  ASSERT_GE(joystick.wakeFd(), 0);

  SdlSubsystem sdl(SDL_INIT_JOYSTICK);
  ASSERT_TRUE(sdl.started());
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, 4, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* plugged = SDL_JoystickOpen(index);
  ASSERT_NE(nullptr, plugged);
  SDL_JoystickSetVirtualButton(plugged, 0, 1);
  // No device has shown up in the folder: SDL's joysticks are not looked at.
  EXPECT_EQ(0, joystick.held());
  EXPECT_FALSE(joystick.needsFastPolling());

  plug("js0");
  EXPECT_TRUE(readable(joystick.wakeFd()));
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
  EXPECT_FALSE(readable(joystick.wakeFd()));
  EXPECT_TRUE(joystick.needsFastPolling());  // its buttons wake no wait

  SDL_JoystickSetVirtualButton(plugged, 0, 1);
  EXPECT_EQ(1, joystick.held());
  SDL_JoystickClose(plugged);
  SDL_JoystickDetachVirtual(index);
  EXPECT_EQ(0, joystick.held());  // unplugged with the button held
}

}  // namespace
}  // namespace tastenmeister
