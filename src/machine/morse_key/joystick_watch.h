#pragma once

#include <string>
#include <string_view>

namespace tastenmeister {

// Watches the folder of input devices (inotify) for one that looks like a
// joystick, so that nothing has to look for one over and over: the watch's
// descriptor becomes readable when a device comes, goes or changes its
// permissions. A missing folder is waited for in its parent.
class JoystickWatch {
 public:
  explicit JoystickWatch(std::string folder = "/dev/input");
  ~JoystickWatch();
  JoystickWatch(const JoystickWatch&) = delete;
  JoystickWatch& operator=(const JoystickWatch&) = delete;

  // Readable while changes wait to be taken; -1 where inotify is refused.
  int fd() const { return fd_; }
  // Takes the changes that came; true if there were any.
  bool drainChanges();
  // Whether the folder holds a joystick device now: a joystick node (js*),
  // or an event node whose kernel device reports joystick or gamepad buttons.
  bool joystickPresent() const;

 private:
  // Watches the folder itself if it is there, else its parent.
  void watchFolder();

  std::string folder_;
  int fd_ = -1;
  int folderWatch_ = -1;
  int parentWatch_ = -1;
};

// Whether an input device's key capabilities, as sysfs gives them (hex
// words, most significant first), hold a joystick or gamepad button.
bool hasJoystickButtons(std::string_view keyCapabilities);

}  // namespace tastenmeister
