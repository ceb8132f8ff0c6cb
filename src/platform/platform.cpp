/*
 * Passes console bytes to the screen model, beeping when its write returns true, and turns CP437
 * names into host paths that checkFile tests by opening them.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/files/host_path.h"

namespace tastenmeister {

void Platform::write(uint8_t byte) {
  if (screen_.write(byte)) beep();
}

void Platform::write(std::string_view cp437Text) {
  for (char ch : cp437Text) write(static_cast<uint8_t>(ch));
}

int Platform::randomBelow(int n) {
  // The distribution needs an upper bound of at least 0; here 1 or less gives 0 without drawing
  // from random_.
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(random_);
}

std::string Platform::hostPath(std::string_view cp437Name) const {
  return joinPath(folder_, cp437ToUtf8(cp437Name.substr(0, kFileNameLength)));
}

Platform::FileCheck Platform::checkFile(std::string_view cp437Name) const {
  if (cp437Name.empty()) return FileCheck::kMissing;
  const std::string path = hostPath(cp437Name);
  // O_NONBLOCK so that a FIFO or a device never holds up the test.
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Any other errno counts as kMissing, even for a file that exists but denies reading or
    // writing.
    return errno == EMFILE || errno == ENFILE ? FileCheck::kNoDescriptorFree : FileCheck::kMissing;
  }
  ::close(fd);
  return FileCheck::kUsable;
}

}  // namespace tastenmeister
