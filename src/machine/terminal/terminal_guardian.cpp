#include "machine/terminal/terminal_guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "machine/terminal/console_keyboard_mode.h"

#include "machine/terminal/helper_process.h"
#include "machine/terminal/terminal_write.h"

namespace tastenmeister {

namespace {

// A message on the socket: kArmed or kClear, the length in two bytes (low
// first) and the bytes; kGivenBack or kWake alone. The socket keeps each
// message whole: it arrives whole or not at all. kKeyboard comes with one byte.
constexpr unsigned char kArmed = 'A';
constexpr unsigned char kClear = 'C';
constexpr unsigned char kGivenBack = 'G';
constexpr unsigned char kWake = 'W';
// kKeyboard and one byte: the console's keyboard mode to put back plus 1, 0 for none.
constexpr unsigned char kKeyboard = 'K';
constexpr size_t kHeader = 3;
constexpr size_t kMaxMessage = kHeader + TerminalGuardian::kMaxUndoBytes;

// How often the program's state is looked at while a stop would leave the
// shell modes it cannot undo: a stop is seen within a quarter second.
constexpr int kStopCheckMs = 200;

// Never waits for the guardian and never raises SIGPIPE: one that is gone
// or stopped only misses the message.
void sendMessage(int fd, const unsigned char* message, size_t length) {
  (void)!::send(fd, message, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void sendWithBytes(int fd, unsigned char kind, std::string_view bytes) {
  if (fd < 0) return;
  unsigned char message[kMaxMessage];
  size_t length = std::min(bytes.size(), TerminalGuardian::kMaxUndoBytes);
  message[0] = kind;
  message[1] = static_cast<unsigned char>(length & 0xFF);
  message[2] = static_cast<unsigned char>(length >> 8);
  std::memcpy(message + kHeader, bytes.data(), length);
  sendMessage(fd, message, kHeader + length);
}

// The terminal once more, as a file description of the guardian's own: not
// blocking on it then changes nothing for the program or the shell.
int reopen(int fd, int access) {
  char path[32] = "/proc/self/fd/";
  path[14] = static_cast<char>('0' + fd);
  int own = ::open(path, access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return own >= 0 ? own : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// Stopped by a signal, as /proc shows it: the state follows the command
// name in parentheses, which may hold any character.
bool isStopped(int statFd) {
  char line[512];
  ssize_t n = ::pread(statFd, line, sizeof line, 0);
  if (n <= 0) return false;
  const char* close = nullptr;
  for (const char* at = line; at < line + n; ++at) {
    if (*at == ')') close = at;
  }
  return close != nullptr && close + 2 < line + n && close[2] == 'T';
}

// The program's process group owns the terminal (or none can: it is no
// controlling terminal), so its settings may be put back.
bool programOwns(int terminal, pid_t programGroup) {
  pid_t owner = ::tcgetpgrp(terminal);
  return owner < 0 || owner == programGroup;
}

bool startsWith(std::string_view bytes, std::string_view part) {
  return !part.empty() && bytes.substr(0, part.size()) == part;
}

bool endsWith(std::string_view bytes, std::string_view part) {
  return !part.empty() && bytes.size() >= part.size() &&
         bytes.substr(bytes.size() - part.size()) == part;
}

// What the program last said, as the guardian keeps it.
struct Orders {
  char undo[TerminalGuardian::kMaxUndoBytes];
  size_t undoLength = 0;
  char clear[TerminalGuardian::kMaxUndoBytes];
  size_t clearLength = 0;
  bool armed = false;
  int keyboardMode = -1;

  // False for a message that no program sends.
  bool apply(const unsigned char* message, size_t length) {
    if (length == 1 && message[0] == kGivenBack) {
      armed = false;
      return true;
    }
    if (length == 1 && message[0] == kWake) return true;
    if (length == 2 && message[0] == kKeyboard) {
      keyboardMode = static_cast<int>(message[1]) - 1;
      return true;
    }
    if (length < kHeader) return false;
    size_t count = message[1] | (static_cast<size_t>(message[2]) << 8);
    if (count != length - kHeader || count > TerminalGuardian::kMaxUndoBytes) return false;
    if (message[0] == kArmed) {
      std::memcpy(undo, message + kHeader, count);
      undoLength = count;
      armed = true;
      return true;
    }
    if (message[0] == kClear) {
      std::memcpy(clear, message + kHeader, count);
      clearLength = count;
      return true;
    }
    return false;
  }
};

// The program has ended without giving the terminal back.
void giveBack(const Orders& orders, const StopUndo* stops, int input, int output,
              const termios& modes, pid_t programGroup) {
  std::string_view bytes(orders.undo, orders.undoLength);
  // What was undone at a stop is not undone twice.
  if (stops != nullptr && startsWith(bytes, stops->undoneAtStop())) {
    bytes.remove_prefix(stops->undoneAtStop().size());
  }
  const bool owns = programOwns(input, programGroup);
  // The shell owns the terminal: its screen and settings are its own.
  std::string_view clear(orders.clear, orders.clearLength);
  if (!owns && endsWith(bytes, clear)) bytes.remove_suffix(clear.size());
  sendToTerminal(output, bytes);
  if (owns) {
    ::tcsetattr(input, TCSANOW, &modes);
    ::tcflush(input, TCIFLUSH);
  }
}

// The guardian's whole life, in the forked child with every signal blocked:
// only system calls, on what it was given. Never returns.
[[noreturn]] void guard(int socketFd, const termios& modes, StopUndo* stops, pid_t program,
                        pid_t programGroup) {
  ::prctl(PR_SET_NAME, "tastenm-wache", 0, 0, 0);
  // Stopped when the program dies, it is continued to do its work.
  ::prctl(PR_SET_PDEATHSIG, SIGCONT, 0, 0, 0);
  // Out of the program's process group, so that a kill or stop of its job
  // misses the guardian. In its session, whose terminal tcgetpgrp then
  // answers for; but when the program leads that session, the session's
  // terminal goes with it, and only a session of its own lets the guardian
  // take the console again to put its keyboard back.
  if (::getsid(0) == program) {
    ::setsid();
  } else {
    ::setpgid(0, 0);
  }
  takeHelperProcessSignals();
  int input = reopen(STDIN_FILENO, O_RDONLY);
  int output = reopen(STDOUT_FILENO, O_WRONLY);
  char statPath[64];
  std::snprintf(statPath, sizeof statPath, "/proc/%d/stat", static_cast<int>(program));
  int stat = ::getppid() == program ? ::open(statPath, O_RDONLY | O_CLOEXEC) : -1;
  int kept[4] = {socketFd, input, output, stat};
  closeAllDescriptorsBut(kept);

  static Orders orders;
  bool keyboardBackAtStop = false;
  static unsigned char message[kMaxMessage + 1];
  for (;;) {
    // A console's keyboard left in key codes is as much beyond the shell as those modes.
    const bool watching =
        stat >= 0 && ((stops != nullptr && stops->watched()) || orders.keyboardMode >= 0);
    // The terminal is watched for its end only: once it is gone there is nothing to give back.
    pollfd fds[2] = {{socketFd, POLLIN, 0}, {output, 0, 0}};
    if (::poll(fds, 2, watching ? kStopCheckMs : -1) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // The keyboard's mode outlives the hang-up of its console.
      if (orders.keyboardMode >= 0) giveKeyboardModeBackAsLeader(input, orders.keyboardMode);
      ::_exit(0);
    }
    if (fds[0].revents != 0) {
      ssize_t n = ::recv(socketFd, message, sizeof message, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;  // the program's end is closed: it has ended
      if (!orders.apply(message, static_cast<size_t>(n))) ::_exit(1);
    }
    const bool stopped = watching && isStopped(stat);
    if (stopped && stops != nullptr) {
      stops->undo([&](const char* bytes, size_t length) {
        sendToTerminal(output, {bytes, length});
      });
    }
    // Once a stop: the program sets the key codes again when it is continued.
    if (stopped && !keyboardBackAtStop && orders.keyboardMode >= 0) {
      giveKeyboardModeBack(input, orders.keyboardMode);
    }
    keyboardBackAtStop = stopped;
  }
  if (orders.keyboardMode >= 0) giveKeyboardModeBackAsLeader(input, orders.keyboardMode);
  if (orders.armed) giveBack(orders, stops, input, output, modes, programGroup);
  ::_exit(0);
}

}  // namespace

TerminalGuardian::TerminalGuardian(const termios& modes) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
  void* shared =
      ::mmap(nullptr, sizeof(StopUndo), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  StopUndo* stops = shared == MAP_FAILED ? nullptr : new (shared) StopUndo;
  const pid_t program = ::getpid();
  const pid_t programGroup = ::getpgrp();
  // Without its handlers: one in the child would put a byte in the program's signal pipe.
  const pid_t pid = forkHelperProcess();
  if (pid == 0) {
    ::close(fds[0]);
    guard(fds[1], modes, stops, program, programGroup);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    if (stops != nullptr) ::munmap(stops, sizeof(StopUndo));
    return;
  }
  pid_ = pid;
  socketFd_ = fds[0];
  stopUndo_ = stops;
}

TerminalGuardian::~TerminalGuardian() {
  if (pid_ < 0) return;
  givenBack(socketFd_);
  ::close(socketFd_);
  endHelperProcess(pid_);
  if (stopUndo_ != nullptr) ::munmap(stopUndo_, sizeof(StopUndo));
}

void TerminalGuardian::givenBack(int fd) noexcept {
  if (fd < 0) return;
  unsigned char message = kGivenBack;
  sendMessage(fd, &message, 1);
}

void TerminalGuardian::armKeyboardMode(int fd, int mode) noexcept {
  if (fd < 0) return;
  unsigned char message[2] = {kKeyboard, static_cast<unsigned char>(mode < 0 ? 0 : mode + 1)};
  sendMessage(fd, message, sizeof message);
}

void TerminalGuardian::arm(int fd, std::string_view undoBytes) noexcept {
  sendWithBytes(fd, kArmed, undoBytes);
}

void TerminalGuardian::clearsScreen(std::string_view bytes) {
  sendWithBytes(socketFd_, kClear, bytes);
}

void TerminalGuardian::wake() {
  if (socketFd_ < 0) return;
  unsigned char message = kWake;
  sendMessage(socketFd_, &message, 1);
}

}  // namespace tastenmeister
