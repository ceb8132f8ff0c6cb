/*
 * Runs the program on a real Linux virtual console, for what a pseudo-terminal cannot show:
 * keyboard modes, mouse reports and the console's own screen. The constructor takes a machine-wide
 * lock, picks a free console and lets openvt start a shell script there, which leaves its process
 * id in a file in a temporary folder. Input is then pushed into the console's device byte by byte,
 * and the screen is read back from /dev/vcsa. Liveness checks and signals go through the id file
 * and /proc. The destructor ends the session and puts back the console's state before it gives up
 * the lock.
 */
#include "virtual_console.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/tiocl.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "sim/plain_user.h"

namespace tastenmeister {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLockFile[] = "/tmp/tastenmeister-virtual-console.lock";

// Empty PATH entries, which a shell would take as the current folder, are skipped.
bool openvtFound() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((folder + "/openvt").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The program's environment: as the e2e tests in a pseudo-terminal have it,
// with the console's own terminal type.
std::string programCommand() {
  // env replaces itself with the program, so the process id stays that of the shell which called
  // it with exec.
  return std::string(
             "env -u LANG -u LC_ALL -u LC_CTYPE -u PULSE_SERVER -u DBUS_SESSION_BUS_ADDRESS"
             " TERM=linux SDL_AUDIODRIVER=dummy '") +
         TASTEN_BINARY + "'";
}

// mkdtemp fills in the X's in place and makes the folder for its owner alone; the plain user must
// be opened the way to write files there.
std::filesystem::path makeFolder(bool forPlainUser) {
  std::filesystem::path base =
      forPlainUser ? plainUserTempBase() : std::filesystem::temp_directory_path();
  if (base.empty()) throw std::runtime_error("the plain user reaches no temporary folder");
  std::string pattern = (base / "tasten-vt-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  if (forPlainUser) std::filesystem::permissions(pattern, std::filesystem::perms::all);
  return pattern;
}

}  // namespace

// Gives the reason why no console can be driven here, or an empty string when one can. The cheap
// checks come first; the last one tries a real injection, since kernel settings can refuse it even
// to root.
std::string VirtualConsole::unavailable() {
  if (geteuid() != 0) return "needs root: TIOCSTI and the keyboard of another console";
  int console = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return "no virtual console here (/dev/tty0 cannot be opened)";
  int mode = 0;
  bool answers = ioctl(console, KDGKBMODE, &mode) == 0;
  int free = 0;
  // VT_OPENQRY succeeds but gives -1 when every console is taken, hence the test of the number
  // too.
  bool haveFree = ioctl(console, VT_OPENQRY, &free) == 0 && free > 0;
  close(console);
  if (!answers) return "no virtual console here (/dev/tty0 does not answer KDGKBMODE)";
  if (!haveFree) return "no free virtual console";
  if (!openvtFound()) return "needs openvt (package kbd)";
  if (access("/dev/vcsa", R_OK) != 0) return "the consoles' screens cannot be read (/dev/vcsa)";
  // A byte into the free console's input, taken out again at once.
  int tty = open(("/dev/tty" + std::to_string(free)).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  char byte = 0;
  bool injects = tty >= 0 && ioctl(tty, TIOCSTI, &byte) == 0;
  if (tty >= 0) {
    tcflush(tty, TCIFLUSH);
    close(tty);
  }
  if (!injects) return "TIOCSTI is refused here (dev.tty.legacy_tiocsti and CAP_SYS_ADMIN)";
  return {};
}

VirtualConsole::VirtualConsole(VirtualConsoleOptions options) {
  const bool throughShell = options.throughShell;
  // VT_OPENQRY only reports a free console and reserves nothing, so the lock must be held before
  // asking, or two test processes could pick the same one. The call blocks until the other holder
  // is done. O_CLOEXEC keeps openvt and its children from holding the lock on.
  lock_ = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) throw std::runtime_error("no console lock");
  foregroundBefore_ = foreground();
  folder_ = makeFolder(options.asPlainUser);
  std::string run = "echo $$ > program.pid; exec " + programCommand();
  // The console is the user's, as a login makes it (openvt has made it root's); setpriv
  // keeps the session and so the console as controlling terminal.
  const std::string asUser = options.asPlainUser ? "chown 65534 \"$(tty)\" && exec setpriv "
                                                   "--reuid=65534 --regid=65534 --clear-groups "
                                                 : "exec ";
  // $$ is written first and each later step is an exec, so the number in the file stays valid for
  // the shell or program that ends up running. Through the shell, program.pid appears only once
  // run.sh is started by typing.
  std::string script = throughShell ? "echo $$ > shell.pid; " + asUser +
                                          "env TERM=linux PS1='bereit$ ' bash --norc --noprofile -i"
                                    : "echo $$ > program.pid; " + asUser + programCommand();
  if (throughShell) {
    std::ofstream(folder_ / "run.sh") << "#!/bin/sh\n" << run << "\n";
    std::filesystem::permissions(folder_ / "run.sh", std::filesystem::perms::all);
  }
  const char* started = throughShell ? "shell.pid" : "program.pid";
  // A console that the last session's processes are still closing shows as
  // free and is refused by openvt a moment later: then the next free one.
  for (int attempt = 0; attempt < 5 && pidIn(started) <= 0; ++attempt) {
    int console = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (console < 0 || ioctl(console, VT_OPENQRY, &number_) != 0 || number_ <= 0) {
      throw std::runtime_error("no free virtual console");
    }
    close(console);
    // Must be read before the program starts and changes the mode; the destructor sets this value
    // again.
    modeBefore_ = keyboardMode();
    // What an earlier program left on this console's screen must not pass for this one's.
    int screen = open(device().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (screen >= 0) {
      (void)!write(screen, "\x1b[H\x1b[2J", 7);
      close(screen);
    }
    if (options.asPlainUser) {
      // The script's chown changes the device's owner, so owner and mode are noted before the
      // fork. If stat fails, the destructor leaves the device as it is.
      deviceBefore_.emplace();
      if (stat(device().c_str(), &*deviceBefore_) != 0) deviceBefore_.reset();
    }
    std::string number = std::to_string(number_);
    openvt_ = fork();
    if (openvt_ == 0) {
      // The script names its files without a path, so they land in this folder only if the child
      // is in it before openvt starts.
      if (chdir(folder_.c_str()) == 0) {
        // With -w openvt stays until the command ends, so its own end tells that the session is
        // over or never began.
        execlp("openvt", "openvt", "-c", number.c_str(), "-w", "--", "sh", "-c", script.c_str(),
               static_cast<char*>(nullptr));
      }
      // _exit leaves without running the exit handlers and flushing the buffers copied from the
      // test process.
      _exit(127);
    }
    bool ended = false;
    waitFor([&] {
      ended = waitpid(openvt_, nullptr, WNOHANG) == openvt_;
      return ended || pidIn(started) > 0;
    });
    if (ended && pidIn(started) <= 0) {
      // This child is already reaped; -1 keeps the destructor from waiting for or killing an id
      // that may by then belong to another process.
      openvt_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
}

// The order matters: the session's processes die first so that openvt can return, then the console
// is restored, and the lock goes last so that the next holder finds it restored.
VirtualConsole::~VirtualConsole() {
  for (const char* file : {"program.pid", "shell.pid"}) {
    // The id in the file may be out of date; ours() keeps the kill to processes on this console.
    if (pid_t pid = pidIn(file); ours(pid)) kill(pid, SIGKILL);
  }
  if (openvt_ > 0) {
    auto end = Clock::now() + std::chrono::seconds(5);
    // Only 0 means still running. If the constructor has already reaped openvt, waitpid gives -1
    // and the loop ends at once.
    while (waitpid(openvt_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(openvt_, SIGKILL);
        waitpid(openvt_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Whatever happened, the console's keyboard types again.
  if (modeBefore_ >= 0) {
    int console = open(device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (console >= 0) {
      ioctl(console, KDSKBMODE, modeBefore_);
      close(console);
    }
  }
  if (foregroundBefore_ > 0 && foreground() != foregroundBefore_) {
    int console = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (console >= 0) {
      ioctl(console, VT_ACTIVATE, foregroundBefore_);
      close(console);
    }
  }
  if (deviceBefore_) {
    chown(device().c_str(), deviceBefore_->st_uid, deviceBefore_->st_gid);
    // The mask drops the file type bits from st_mode: 020620 becomes 0620.
    chmod(device().c_str(), deviceBefore_->st_mode & 07777);
  }
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  if (lock_ >= 0) close(lock_);
}

std::string VirtualConsole::device() const {
  return "/dev/tty" + std::to_string(number_);
}

// TIOCSTI takes one byte per call and queues it as if it had been typed.
void VirtualConsole::type(std::string_view bytes) const {
  // A descriptor of its own each time: the console's are hung up when a session on it ends.
  int console = open(device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return;
  for (char byte : bytes) ioctl(console, TIOCSTI, &byte);
  close(console);
}

void VirtualConsole::type(const std::vector<uint8_t>& bytes) const {
  type(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The bytes go in past the keyboard driver, so they mean a key only to a program that reads key
// codes itself. Bit 7 marks the release: code 0x1E goes down as 0x1E and up as 0x9E. Codes must
// therefore stay below 0x80.
void VirtualConsole::key(uint8_t code, int heldMs, int pauseMs) const {
  type(std::vector<uint8_t>{code});
  std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
  type(std::vector<uint8_t>{static_cast<uint8_t>(code | 0x80)});
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

void VirtualConsole::mouse(int button, bool down) const {
  int console = open(device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return;
  // TIOCLINUX's selection, in its mode that reports the mouse: the button (3: all up) at a cell.
  constexpr uint16_t kReportMouse = 16;
  // Packed because the kernel expects the coordinates right behind the one-byte subcode; a padding
  // byte would shift them all.
  struct __attribute__((packed)) {
    uint8_t subcode = TIOCL_SETSEL;
    uint16_t xs = 10, ys = 10, xe = 10, ye = 10;
    uint16_t mode = 0;
  } selection;
  // Button 0 pressed gives 16 | 0 = 16, any release 16 | 3 = 19.
  selection.mode = static_cast<uint16_t>(kReportMouse | (down ? button : 3));
  ioctl(console, TIOCLINUX, &selection);
  close(console);
}

void VirtualConsole::bringToFront() const {
  int console = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return;
  ioctl(console, VT_ACTIVATE, number_);
  // VT_ACTIVATE only asks for the switch; this waits until it has happened.
  ioctl(console, VT_WAITACTIVE, number_);
  close(console);
}

int VirtualConsole::keyboardMode() const {
  int console = open(device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return -1;
  int mode = -1;
  if (ioctl(console, KDGKBMODE, &mode) != 0) mode = -1;
  close(console);
  return mode;
}

int VirtualConsole::foreground() const {
  int console = open("/dev/tty0", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return 0;
  vt_stat state = {};
  int active = ioctl(console, VT_GETSTATE, &state) == 0 ? state.v_active : 0;
  close(console);
  return active;
}

bool VirtualConsole::waitForMode(int mode, std::chrono::milliseconds timeout) const {
  return waitFor([&] { return keyboardMode() == mode; }, timeout);
}

// The device gives four header bytes, rows and columns first, then a character and an attribute
// byte for each cell. Rows count from 1: on 80 columns row 2 starts at 4 + 2 * 80 = 164. Glyphs
// outside printable ASCII become '?', so frames and umlauts cannot be searched for. An unreadable
// screen or a row outside it gives an empty string.
std::string VirtualConsole::row(int number) const {
  std::ifstream file("/dev/vcsa" + std::to_string(number_), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 4) return {};
  const size_t rows = static_cast<unsigned char>(bytes[0]);
  const size_t columns = static_cast<unsigned char>(bytes[1]);
  if (number < 1 || static_cast<size_t>(number) > rows) return {};
  std::string text;
  for (size_t column = 0; column < columns; ++column) {
    size_t at = 4 + 2 * ((static_cast<size_t>(number) - 1) * columns + column);
    if (at >= bytes.size()) break;
    auto glyph = static_cast<unsigned char>(bytes[at]);
    text += glyph >= 0x20 && glyph < 0x7F ? static_cast<char>(glyph) : '?';
  }
  return text;
}

bool VirtualConsole::shows(std::string_view text) const {
  return screenDump().find(text) != std::string::npos;
}

// Each row reads the screen anew, so a dump taken while the program draws can mix two states. Rows
// end in a newline, so shows() finds no text that runs over two rows.
std::string VirtualConsole::screenDump() const {
  std::string dump;
  for (int number = 1; number <= 25; ++number) dump += row(number) + "\n";
  return dump;
}

// The condition is tried before the clock is looked at, so it runs at least once even with no time
// left.
bool VirtualConsole::waitFor(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) const {
  auto end = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Gives 0 while the file is missing or still empty, which callers take as not started yet.
pid_t VirtualConsole::pidIn(const char* file) const {
  std::ifstream in(folder_ / file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

bool VirtualConsole::ours(pid_t pid) const {
  if (pid <= 0) return false;
  // Field 7 of stat is the controlling terminal: major 4, minor the console's number.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may itself hold blanks or a ')', so the fields are counted from the
  // last one.
  size_t afterName = line.rfind(')');
  if (afterName == std::string::npos) return false;
  std::istringstream fields(line.substr(afterName + 2));
  std::string state;
  long ppid = 0, group = 0, session = 0, terminal = 0;
  fields >> state >> ppid >> group >> session >> terminal;
  // Console 3 shows as (4 << 8) | 3 = 1027. A zombie, or a process that has lost this terminal,
  // does not count.
  return state != "Z" && terminal == ((4 << 8) | number_);
}

pid_t VirtualConsole::pid() const {
  pid_t pid = 0;
  waitFor([&] { return (pid = pidIn("program.pid")) > 0; });
  return pid;
}

void VirtualConsole::signal(int number) const {
  if (pid_t program = pid(); ours(program)) kill(program, number);
}

void VirtualConsole::hangUp() const {
  int console = open(device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console < 0) return;
  ioctl(console, TIOCVHANGUP, 0);
  close(console);
}

// pid() first waits for the program to start, so one that has not begun is not taken for one that
// has ended. The result is also true once the program has lost the console, as ours() then fails.
bool VirtualConsole::waitForExit(std::chrono::milliseconds timeout) const {
  pid_t program = pid();
  return program > 0 && waitFor([&] { return !ours(program); }, timeout);
}

bool VirtualConsole::waitForShell() const {
  // This is the PS1 set in the constructor's script. The whole screen is searched, so an earlier
  // prompt still showing is enough.
  return waitForText("bereit$");
}

// Names are relative to the session's folder; a missing file gives nullopt, an empty one an empty
// string.
std::optional<std::string> VirtualConsole::readFile(const std::string& name) const {
  std::ifstream in(folder_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace tastenmeister
