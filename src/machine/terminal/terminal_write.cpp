/*
 * Writes bytes straight to a descriptor, carrying on after partial writes and waiting briefly
 * while it takes none.
 */
#include "machine/terminal/terminal_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tastenmeister {

void sendToTerminal(int fd, std::string_view bytes) {
  size_t done = 0;
  int stalls = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      stalls = 0;
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN) && ++stalls < 10) {
      // At most nine waits in a row; the tenth failure without progress gives up.
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, 100);
    } else {
      return;  // the terminal has gone or reads nothing
    }
  }
}

void sendToTerminal(std::string_view bytes) {
  // Otherwise text still buffered in stdio would land after these bytes.
  std::fflush(stdout);
  sendToTerminal(STDOUT_FILENO, bytes);
}

}  // namespace tastenmeister
