#include "machine/terminal/console_keyboard_mode.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "machine/terminal/emergency_restore.h"

namespace tastenmeister {

namespace {
// The device numbers of the virtual consoles /dev/tty1 to /dev/tty63.
constexpr unsigned kConsoleMajor = 4;
constexpr unsigned kLastConsole = 63;

// The console's own device, from the device numbers of fd; false for no virtual console.
bool consolePath(int fd, char (&path)[12]) noexcept {
  struct stat device = {};
  if (::fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  unsigned number = minor(device.st_rdev);
  if (major(device.st_rdev) != kConsoleMajor || number == 0 || number > kLastConsole) return false;
  char* at = path;
  constexpr char kPrefix[] = "/dev/tty";
  for (size_t i = 0; i + 1 < sizeof kPrefix; ++i) *at++ = kPrefix[i];
  if (number >= 10) *at++ = static_cast<char>('0' + number / 10);
  *at++ = static_cast<char>('0' + number % 10);
  *at = '\0';
  return true;
}

bool setModeOn(const char* path, int flags, int mode) noexcept {
  int own = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC | flags);
  if (own < 0) return false;
  bool done = ::ioctl(own, KDSKBMODE, mode) == 0;
  ::close(own);
  return done;
}

}  // namespace

bool giveKeyboardModeBack(int fd, int mode) noexcept {
  if (::ioctl(fd, KDSKBMODE, mode) == 0) return true;
  char path[12];
  return consolePath(fd, path) && setModeOn(path, O_NOCTTY, mode);
}

void giveKeyboardModeBackAsLeader(int fd, int mode) noexcept {
  if (giveKeyboardModeBack(fd, mode)) return;
  char path[12];
  if (!consolePath(fd, path)) return;
  for (int tries = 0; tries < 100; ++tries) {
    if (setModeOn(path, 0, mode)) return;
    timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

void ConsoleKeyboardMode::arm(int mode) const {
  armEmergencyKeyboardMode(mode);
  keeper_.arm(mode);
}

bool ConsoleKeyboardMode::enter() {
  if (inUse()) return true;
  int mode = 0;
  if (::ioctl(STDIN_FILENO, KDGKBMODE, &mode) != 0) return false;
  // A keyboard already raw is someone else's: there is nothing to give back to.
  if (mode != K_UNICODE && mode != K_XLATE) return false;
  // Known to the emergency restore before the change, so that no death leaves it unknown.
  arm(mode);
  if (::ioctl(STDIN_FILENO, KDSKBMODE, K_MEDIUMRAW) != 0) {
    arm(-1);
    return false;
  }
  saved_ = mode;
  return true;
}

void ConsoleKeyboardMode::leave() {
  if (!inUse()) return;
  giveBack();
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  saved_ = -1;
}

void ConsoleKeyboardMode::giveBack() const {
  if (!inUse()) return;
  giveKeyboardModeBack(STDIN_FILENO, saved_);
  arm(-1);
}

void ConsoleKeyboardMode::takeAgain() const {
  if (!inUse()) return;
  arm(saved_);
  (void)::ioctl(STDIN_FILENO, KDSKBMODE, K_MEDIUMRAW);
}

}  // namespace tastenmeister
