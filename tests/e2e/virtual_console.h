#pragma once

// VirtualConsole runs the built program on a free kernel virtual console of
// this machine, started by openvt, and plays the keyboard in medium-raw mode:
// the key codes go into the console's input queue (TIOCSTI), the screen is
// read back from /dev/vcsaN and the keyboard mode from outside (KDGKBMODE).
//
//   if (std::string why = VirtualConsole::unavailable(); !why.empty()) GTEST_SKIP() << why;
//   VirtualConsole console;
//   ASSERT_TRUE(console.waitForText("Tastenmeister V3.0"));
//
// One console test runs at a time on the machine (a lock file), and the end
// of the fixture always gives the console back: what it started is ended and
// the keyboard mode is set to the one found before, and the console that was
// in the foreground is brought back, even when a test failed.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tastenmeister {

struct VirtualConsoleOptions {
  // An interactive shell runs on the console and starts the program as a job
  // in the foreground, so that a stop stops it.
  bool throughShell = false;
  // The shell and the program run as the plain user (nobody), who may
  // change the keyboard of the console that is its controlling terminal only;
  // the console's device is the user's meanwhile, as a login makes it.
  bool asPlainUser = false;
};

class VirtualConsole {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10'000};

  // Why virtual console tests cannot run here (no console, not root, no
  // openvt); empty when they can.
  static std::string unavailable();

  explicit VirtualConsole(VirtualConsoleOptions options = {});
  ~VirtualConsole();
  VirtualConsole(const VirtualConsole&) = delete;
  VirtualConsole& operator=(const VirtualConsole&) = delete;

  // Bytes put into the console's input queue: characters while the keyboard
  // types, key codes while it is in medium-raw mode.
  void type(std::string_view bytes) const;
  void type(const std::vector<uint8_t>& bytes) const;
  // Left (29) or Right Ctrl (97) held for ms, then a pause of ms.
  void key(uint8_t code, int heldMs, int pauseMs) const;
  // A mouse button (0 left, 2 right) going down, or every button up, as
  // gpm has the console report it to a program that asked for mouse reports;
  // the console does so for the one in the foreground only (bringToFront).
  void mouse(int button, bool down) const;
  void bringToFront() const;

  // The console's keyboard mode now (K_XLATE, K_MEDIUMRAW, K_UNICODE ...),
  // and the one it had before the start.
  int keyboardMode() const;
  int modeBefore() const { return modeBefore_; }
  bool waitForMode(int mode, std::chrono::milliseconds timeout = kTimeout) const;

  // A row of the screen (1-25), its characters outside ASCII as "?".
  std::string row(int number) const;
  bool shows(std::string_view text) const;
  std::string screenDump() const;
  bool waitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kTimeout) const;
  bool waitForText(std::string_view text, std::chrono::milliseconds timeout = kTimeout) const {
    return waitFor([&] { return shows(text); }, timeout);
  }

  // The program's process (0 until it has started).
  pid_t pid() const;
  // Sends the program a signal.
  void signal(int number) const;
  // Hangs the console up, as when the session on it ends.
  void hangUp() const;
  // Waits until the program has ended.
  bool waitForExit(std::chrono::milliseconds timeout = kTimeout) const;
  // The shell on the console is ready, for throughShell.
  bool waitForShell() const;

  int number() const { return number_; }
  // The console in the foreground now (1 for the first), and the one at the start.
  int foreground() const;
  int foregroundBefore() const { return foregroundBefore_; }
  // The program's working folder.
  const std::filesystem::path& folder() const { return folder_; }
  std::optional<std::string> readFile(const std::string& name) const;

 private:
  std::string device() const;
  // A process started here, alive and on this console.
  bool ours(pid_t pid) const;
  pid_t pidIn(const char* file) const;

  int lock_ = -1;
  int number_ = 0;
  int modeBefore_ = -1;
  int foregroundBefore_ = 0;
  // The owner and the permissions of the console's device before it was the plain user's.
  std::optional<struct stat> deviceBefore_;
  pid_t openvt_ = -1;
  std::filesystem::path folder_;
};

}  // namespace tastenmeister
