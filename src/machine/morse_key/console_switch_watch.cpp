/*
 * Opens the sysfs attribute and puts it into an epoll set; switched() asks that set without
 * blocking and rereads the attribute when a notice is there.
 */
#include "machine/morse_key/console_switch_watch.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace tastenmeister {

ConsoleSwitchWatch::ConsoleSwitchWatch() {
  active_ = ::open("/sys/class/tty/tty0/active", O_RDONLY | O_CLOEXEC);
  if (active_ < 0) return;
  // sysfs reports a change only to a reader that has read the value before.
  readActive();
  poll_ = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event = {};
  event.events = EPOLLPRI;
  if (poll_ >= 0 && ::epoll_ctl(poll_, EPOLL_CTL_ADD, active_, &event) != 0) {
    ::close(poll_);
    poll_ = -1;
  }
}

ConsoleSwitchWatch::~ConsoleSwitchWatch() {
  if (poll_ >= 0) ::close(poll_);
  if (active_ >= 0) ::close(active_);
}

void ConsoleSwitchWatch::readActive() const {
  char name[32];
  (void)!::pread(active_, name, sizeof name, 0);
}

bool ConsoleSwitchWatch::switched() {
  if (poll_ < 0) return false;
  epoll_event event = {};
  if (::epoll_wait(poll_, &event, 1, 0) <= 0) return false;
  // Reading the attribute again takes the notice; without it the set would stay readable and waits
  // on fd() would return at once.
  readActive();
  return true;
}

}  // namespace tastenmeister
