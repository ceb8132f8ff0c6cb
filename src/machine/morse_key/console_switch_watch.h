#pragma once

namespace tastenmeister {

// Notices every switch of the Linux console's foreground console, whoever
// makes it (Alt+F2 through the program, chvt elsewhere): the kernel notifies
// its attribute "active" in sysfs. Nothing is asked of the switch itself, so
// a program that is stopped or dies can never hold the console up, as it
// could with VT_PROCESS.
class ConsoleSwitchWatch {
 public:
  ConsoleSwitchWatch();
  ~ConsoleSwitchWatch();
  ConsoleSwitchWatch(const ConsoleSwitchWatch&) = delete;
  ConsoleSwitchWatch& operator=(const ConsoleSwitchWatch&) = delete;

  // Readable while a switch has not been taken; -1 where sysfs gives no notice.
  int fd() const { return poll_; }
  // Takes the switches that came; true if there were any.
  bool switched();

 private:
  void readActive() const;

  int active_ = -1;
  int poll_ = -1;  // an epoll set: sysfs notifies as a priority event, poll callers wait for input
};

}  // namespace tastenmeister
