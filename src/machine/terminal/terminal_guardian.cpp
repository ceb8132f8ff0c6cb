#include "machine/terminal/terminal_guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "machine/terminal/console_keyboard_mode.h"

namespace tastenmeister {

namespace {

// A message on the pipe: kArmed, the length in two bytes (low first) and the
// undo bytes; or kGivenBack alone. One write each, below PIPE_BUF: a message
// arrives whole or not at all.
constexpr unsigned char kArmed = 'A';
constexpr unsigned char kGivenBack = 'G';
// kKeyboard and one byte: the console's keyboard mode to put back plus 1, 0 for none.
constexpr unsigned char kKeyboard = 'K';
constexpr size_t kHeader = 3;
constexpr size_t kMaxMessage = kHeader + TerminalGuardian::kMaxUndoBytes;

// The terminal once more, as a file description of the guardian's own: not
// blocking on it then changes nothing for the program or the shell.
int reopen(int fd, int access) {
  char path[32] = "/proc/self/fd/";
  path[14] = static_cast<char>('0' + fd);
  int own = ::open(path, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return own >= 0 ? own : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// Everything but the three descriptors kept is closed.
void closeAllBut(int a, int b, int c) {
  int kept[3] = {a, b, c};
  std::sort(kept, kept + 3);
  unsigned from = 0;
  for (int fd : kept) {
    if (fd < 0) continue;
    if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  ::close_range(from, ~0U, 0);
}

// Sends bytes to a terminal that may read slowly or not at all: given up
// after a second without progress.
void writeBounded(int fd, const char* bytes, size_t length) {
  int stalls = 0;
  while (length > 0 && stalls < 10) {
    ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
      stalls = 0;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, 100);
      ++stalls;
    } else {
      return;  // the terminal is gone
    }
  }
}

// The guardian's whole life, in the forked child: only system calls, on
// what it was given. Never returns.
[[noreturn]] void guard(int pipeFd, const termios& modes) {
  ::setsid();
  for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
  // Neither a hang-up nor job control may end or stop it before the program.
  for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE}) {
    ::signal(number, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int input = reopen(STDIN_FILENO, O_RDONLY);
  int output = reopen(STDOUT_FILENO, O_WRONLY);
  closeAllBut(pipeFd, input, output);

  static char undo[TerminalGuardian::kMaxUndoBytes];
  static unsigned char received[2 * kMaxMessage];
  size_t undoLength = 0;
  bool armed = false;
  int keyboardMode = -1;
  size_t have = 0;
  for (;;) {
    // The terminal is watched for its end only: once it is gone there is nothing to give back.
    pollfd fds[2] = {{pipeFd, POLLIN, 0}, {output, 0, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // The keyboard's mode outlives the hang-up of its console.
      if (keyboardMode >= 0) giveKeyboardModeBackAsLeader(input, keyboardMode);
      ::_exit(0);
    }
    if (fds[0].revents == 0) continue;
    ssize_t n = ::read(pipeFd, received + have, sizeof received - have);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // every write end is closed: the program has ended
    have += static_cast<size_t>(n);
    size_t at = 0;
    while (at < have) {
      if (received[at] == kKeyboard) {
        if (have - at < 2) break;
        keyboardMode = static_cast<int>(received[at + 1]) - 1;
        at += 2;
        continue;
      }
      if (received[at] == kGivenBack) {
        armed = false;
        at += 1;
        continue;
      }
      if (have - at < kHeader) break;
      size_t length = received[at + 1] | (static_cast<size_t>(received[at + 2]) << 8);
      if (received[at] != kArmed || length > sizeof undo) ::_exit(1);
      if (have - at < kHeader + length) break;
      std::memcpy(undo, received + at + kHeader, length);
      undoLength = length;
      armed = true;
      at += kHeader + length;
    }
    std::memmove(received, received + at, have - at);
    have -= at;
  }
  if (keyboardMode >= 0) giveKeyboardModeBackAsLeader(input, keyboardMode);
  if (armed) {
    writeBounded(output, undo, undoLength);
    ::tcsetattr(input, TCSANOW, &modes);
    ::tcflush(input, TCIFLUSH);
  }
  ::_exit(0);
}

}  // namespace

TerminalGuardian::TerminalGuardian(const termios& modes) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[1]);
    guard(fds[0], modes);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return;
  }
  // The program never waits for the guardian: a message that finds the pipe full is dropped.
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  pid_ = pid;
  writeFd_ = fds[1];
}

TerminalGuardian::~TerminalGuardian() {
  if (pid_ < 0) return;
  givenBack(writeFd_);
  ::close(writeFd_);
  // It exits as soon as it reads the end; a guardian that someone stopped is not waited for long.
  for (int tries = 0; tries < 1000; ++tries) {
    pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) return;
    timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

void TerminalGuardian::givenBack(int fd) noexcept {
  if (fd < 0) return;
  unsigned char message = kGivenBack;
  (void)!::write(fd, &message, 1);
}

void TerminalGuardian::armKeyboardMode(int fd, int mode) noexcept {
  if (fd < 0) return;
  unsigned char message[2] = {kKeyboard, static_cast<unsigned char>(mode < 0 ? 0 : mode + 1)};
  (void)!::write(fd, message, sizeof message);
}

void TerminalGuardian::arm(int fd, std::string_view undoBytes) noexcept {
  if (fd < 0) return;
  unsigned char message[kMaxMessage];
  size_t length = std::min(undoBytes.size(), kMaxUndoBytes);
  message[0] = kArmed;
  message[1] = static_cast<unsigned char>(length & 0xFF);
  message[2] = static_cast<unsigned char>(length >> 8);
  std::memcpy(message + kHeader, undoBytes.data(), length);
  (void)!::write(fd, message, kHeader + length);
}

}  // namespace tastenmeister
