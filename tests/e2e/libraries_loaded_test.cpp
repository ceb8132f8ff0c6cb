#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "machine/morse_key/joystick_watch.h"
#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

bool mapped(pid_t pid, const std::string& library) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/" + library) != std::string::npos) return true;
  }
  return false;
}

void leave(TerminalSession& session) {
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitFor([&] { return !session.shows("╡ Echtzeitmorsen ╞"); }))
      << session.screenDump();
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit()) << session.screenDump();
}

// SDL and the libraries it pulls in are loaded only where they are used:
// its sound where no sound server runs, its joysticks where one is plugged in.
TEST(LibrariesLoaded, WithASoundServerAndNoJoystickSdlIsNeverLoaded) {
  if (JoystickWatch().joystickPresent()) GTEST_SKIP() << "a joystick is plugged in here";
  SessionOptions options;
  // A server named is a server to play to, even one that is not there.
  options.environment = {{"SDL_AUDIODRIVER", ""}, {"PULSE_SERVER", "unix:/nonexistent/native"}};
  TerminalSession session(options);
  startLiveKeying(session);
  // The server's library comes on the sound's own thread, after the first screen.
  ASSERT_TRUE(session.waitFor([&] { return mapped(session.pid(), "libpulse.so"); }));
  EXPECT_FALSE(mapped(session.pid(), "libSDL2"));
  leave(session);
}

TEST(LibrariesLoaded, SdlPlaysWhereNoSoundServerIsUsed) {
  TerminalSession session;  // SDL's dummy driver named
  startLiveKeying(session);
  EXPECT_TRUE(session.waitFor([&] { return mapped(session.pid(), "libSDL2"); }));
  leave(session);
}

}  // namespace
}  // namespace tastenmeister
