#include "machine/morse_key/joystick_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tastenmeister {

namespace {

// The kernel's joystick and gamepad buttons (BTN_JOYSTICK to BTN_THUMBR)
// and the extra ones of larger pads (BTN_TRIGGER_HAPPY onwards).
constexpr int kJoystickButtons[][2] = {{0x120, 0x13e}, {0x2c0, 0x2e7}};

bool isJoystickNode(const std::string& eventNode) {
  const std::string path = "/sys/class/input/" + eventNode + "/device/capabilities/key";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[1024];  // 0x300 key bits: a dozen words
  const ssize_t got = ::read(fd, line, sizeof line);
  ::close(fd);
  return got > 0 && hasJoystickButtons(std::string_view(line, static_cast<size_t>(got)));
}

std::string parentOf(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string nameIn(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

bool hasJoystickButtons(std::string_view keyCapabilities) {
  // The words are the kernel's longs.
  std::vector<unsigned long> words;
  const std::string text(keyCapabilities);
  const char* at = text.c_str();
  for (char* end = nullptr;; at = end) {
    const unsigned long word = std::strtoul(at, &end, 16);
    if (end == at) break;
    words.push_back(word);
  }
  constexpr int kBits = static_cast<int>(sizeof(unsigned long)) * CHAR_BIT;
  for (const auto& range : kJoystickButtons) {
    for (int bit = range[0]; bit <= range[1]; ++bit) {
      const size_t fromEnd = static_cast<size_t>(bit / kBits);
      if (fromEnd >= words.size()) break;
      if ((words[words.size() - 1 - fromEnd] >> (bit % kBits)) & 1UL) return true;
    }
  }
  return false;
}

JoystickWatch::JoystickWatch(std::string folder) : folder_(std::move(folder)) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) watchFolder();
}

JoystickWatch::~JoystickWatch() {
  if (fd_ >= 0) close(fd_);
}

void JoystickWatch::watchFolder() {
  // Nodes appear as root's and get their group and rights a moment later.
  folderWatch_ = inotify_add_watch(fd_, folder_.c_str(),
                                   IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_ONLYDIR);
  if (folderWatch_ >= 0) {
    if (parentWatch_ >= 0) inotify_rm_watch(fd_, parentWatch_);
    parentWatch_ = -1;
  } else if (parentWatch_ < 0) {
    parentWatch_ =
        inotify_add_watch(fd_, parentOf(folder_).c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
  }
}

bool JoystickWatch::drainChanges() {
  if (fd_ < 0) return false;
  bool changed = false;
  bool folderCame = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      if (!folderCame) break;
      // Moving the watch to the folder brings news of its own (the
      // parent's watch ends): taken too, so the next wait sleeps.
      watchFolder();
      folderCame = false;
      continue;
    }
    for (ssize_t at = 0; at < n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      if (event.wd == parentWatch_ && event.len > 0 && nameIn(folder_) == name) {
        folderCame = true;
      }
      if (event.wd == folderWatch_ && (event.mask & IN_IGNORED) != 0) {
        // The folder itself went: wait for it to come back.
        folderWatch_ = -1;
        folderCame = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
    changed = true;
  }
  return changed;
}

bool JoystickWatch::joystickPresent() const {
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.starts_with("js") || (name.starts_with("event") && isJoystickNode(name))) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace tastenmeister
