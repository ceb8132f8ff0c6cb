#include "machine/terminal/keyboard_keeper.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "machine/terminal/console_keyboard_mode.h"
#include "machine/terminal/helper_process.h"

namespace tastenmeister {

namespace {

// The keeper's whole life, in the forked child: only system calls. Each byte
// on the socket is the mode to put back plus 1, or 0 for none.
[[noreturn]] void keep(int socketFd) {
  ::setpgid(0, 0);
  takeHelperProcessSignals();
  int console = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  int kept[2] = {console, socketFd};
  closeAllDescriptorsBut(kept);
  int mode = -1;
  for (;;) {
    unsigned char byte = 0;
    ssize_t n = ::read(socketFd, &byte, 1);
    if (n == 1) {
      mode = static_cast<int>(byte) - 1;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // every write end is closed: the program has ended
    }
  }
  if (mode >= 0 && console >= 0) giveKeyboardModeBack(console, mode);
  ::_exit(0);
}

}  // namespace

KeyboardKeeper::KeyboardKeeper() {
  int mode = 0;
  if (::ioctl(STDIN_FILENO, KDGKBMODE, &mode) != 0) return;
  // A socket, so that a keeper that is gone raises no SIGPIPE in the program.
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
  const pid_t pid = forkHelperProcess();
  if (pid == 0) {
    ::close(fds[1]);
    keep(fds[0]);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return;
  }
  // Set on both sides, so that it holds whichever runs first.
  ::setpgid(pid, pid);
  pid_ = pid;
  writeFd_ = fds[1];
}

KeyboardKeeper::~KeyboardKeeper() {
  if (pid_ < 0) return;
  arm(-1);
  ::close(writeFd_);
  endHelperProcess(pid_);
}

void KeyboardKeeper::arm(int mode) const {
  if (writeFd_ < 0) return;
  unsigned char byte = static_cast<unsigned char>(mode < 0 ? 0 : mode + 1);
  (void)!::send(writeFd_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace tastenmeister
