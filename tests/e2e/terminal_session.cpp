/*
 * Runs a program on a pseudo-terminal and feeds what it writes through libvterm, so that a test
 * can look at the resulting screen. The constructor prepares the folder, environment and emulator,
 * then forks. From then on output moves forward inside readOutput, which the waiting calls and a
 * stalled type reach; it keeps the raw bytes and hands them to the emulator, whose callbacks
 * update the session's cursor, screen and mouse state. What the screen methods show is therefore
 * as old as the last read, so wait first and look afterwards. child_ is the process that is
 * reaped, program_ the one that is signalled and inspected; they differ when a job-control parent
 * stands between them.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "key_report_bytes.h"
#include "platform/cp437.h"
#include "sim/plain_user.h"

extern char** environ;

namespace tastenmeister {

namespace {

using Clock = std::chrono::steady_clock;

// Variables of the test's own environment that would change what the program does.
bool replacedVariable(std::string_view entry) {
  // The names end in "=" so that only the whole name matches: "TERM=xterm" is dropped,
  // "TERMINFO=/x" stays.
  for (std::string_view name : {"TERM=", "LANG=", "LC_ALL=", "LC_CTYPE=", "LINES=", "COLUMNS=",
                                "SDL_AUDIODRIVER=", "PULSE_SERVER=", "DBUS_SESSION_BUS_ADDRESS="}) {
    if (entry.substr(0, name.size()) == name) return true;
  }
  return false;
}

std::filesystem::path makeTempFolder(bool forNobody) {
  std::filesystem::path base =
      forNobody ? plainUserTempBase() : std::filesystem::temp_directory_path();
  if (base.empty()) throw std::runtime_error("nobody can reach no temporary folder");
  std::string pattern = (base / "tasten-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards. It makes the
  // folder with mode 0700, which is why the constructor has to open it up before it gives up root.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// PC colour of ANSI colour index (the terminal's 16 colours are in ANSI order).
int pcColour(int ansi) {
  // ANSI order has red in bit 0 and blue in bit 2, PC order the other way round; the brightness
  // bit 8 is the same in both. ANSI 9 (bright red) gives kBase[1] + 8 = 12.
  static constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0 || ansi > 15) return -1;
  return kBase[ansi & 7] + (ansi & 8);
}

// Set by the SIGUSR1 handler that runAsJob installs and cleared by shellLoop; its type is one that
// a signal handler may write.
volatile sig_atomic_t foregroundAsked = 0;

// As an interactive shell with job control: takes the terminal when the job
// stops, gives it back and continues the job on SIGUSR1. Returns the job's
// status once it has ended.
int shellLoop(pid_t job) {
  termios lineEditor{};
  tcgetattr(STDIN_FILENO, &lineEditor);
  // ISIG and ICRNL stay as they were; shellMode recognises the shell by exactly this mix.
  lineEditor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  for (;;) {
    int status = 0;
    // WNOHANG because the loop must also notice foregroundAsked. With nothing to report waitpid
    // returns 0 and the loop goes on to its short sleep.
    pid_t done = waitpid(job, &status, WNOHANG | WUNTRACED);
    if (done == job && WIFSTOPPED(status)) {
      // The job's group is in the foreground here, so this call comes from the background; it
      // works because runAsJob has ignored SIGTTOU, which would otherwise stop this process.
      tcsetpgrp(STDIN_FILENO, getpgrp());
      tcsetattr(STDIN_FILENO, TCSANOW, &lineEditor);
      std::string line = "\r\n" + std::string(kShellSaysStopped) + "\r\n";
      (void)!write(STDOUT_FILENO, line.data(), line.size());
    } else if (done == job) {
      return status;
    } else if (done < 0) {
      _exit(125);
    }
    if (foregroundAsked != 0) {
      // Cleared before acting, so that a request arriving during the next steps is kept for the
      // following round.
      foregroundAsked = 0;
      // The terminal goes over before SIGCONT: a job that woke up still in the background could be
      // stopped again at its first use of the terminal. The negative pid reaches the job's whole
      // process group.
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
    }
    usleep(5'000);
  }
}

// What a shell does when its job stops: it takes the terminal, puts back
// its own modes and says so.
void takeTerminalAsAShell(const termios& shellModes) {
  ::signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
  const char kStopped[] = "\r\n[1]+  Angehalten\r\n";
  (void)!write(STDOUT_FILENO, kStopped, sizeof kStopped - 1);
}

// In the child that forkpty made: start the rest as a job in the foreground
// and end as it ends, the way a shell runs a command. Returns in the job.
void runAsJob(int pidPipe, bool underShell, bool shellTakesTerminal) {
  // Read before the fork, so these are the modes from before the program changed any. The changed
  // erase character lives only in this copy until takeTerminalAsAShell applies it.
  termios shellModes{};
  tcgetattr(STDIN_FILENO, &shellModes);
  shellModes.c_cc[VERASE] = kShellErase;
  pid_t job = fork();
  if (job == 0) {
    // Both sides call setpgid, so the group exists whichever of them runs first after the fork.
    setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);
    // The new group is still in the background, so SIGTTOU must be ignored for this call. The
    // default comes back right after, because an ignored signal would stay ignored across the
    // exec.
    tcsetpgrp(STDIN_FILENO, getpid());
    ::signal(SIGTTOU, SIG_DFL);
    // Only the job returns, to go on to the exec in the constructor; the parent stays below and
    // leaves through _exit.
    return;
  }
  setpgid(job, job);
  // The handler is in place before the pid is written. The constructor waits for that pid, so
  // bringToForeground cannot send SIGUSR1 while it would still end this process.
  if (underShell) {
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGUSR1, [](int) { foregroundAsked = 1; });
  }
  (void)!write(pidPipe, &job, sizeof job);
  close(pidPipe);
  for (;;) {
    int status = 0;
    if (underShell) {
      status = shellLoop(job);
    } else {
      // Without WUNTRACED a stop goes unreported and the wait simply lasts until the job ends.
      // With it the loop comes round again after each stop.
      if (waitpid(job, &status, shellTakesTerminal ? WUNTRACED : 0) != job) _exit(125);
      if (WIFSTOPPED(status)) takeTerminalAsAShell(shellModes);
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // Dies of the same signal as the job, so that reap sees the program's own way of ending: a job
    // killed by SIGTERM is reported as signal 15, not as an exit code. The code 124 remains for a
    // signal that did not end this process.
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      kill(getpid(), WTERMSIG(status));
      _exit(124);
    }
  }
}

}  // namespace

// Plain static functions, as libvterm's C interface needs; user is the TerminalSession passed when
// they were registered. They run inside vterm_input_write, so the session's state is up to date as
// soon as that call returns.
struct VtermCallbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<TerminalSession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        session->cursorVisible_ = value->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        session->alternateScreen_ = value->boolean != 0;
        break;
      case VTERM_PROP_MOUSE:
        session->mouseMode_ = value->number;
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<TerminalSession*>(user)->bells_;
    return 1;
  }
  // Answers to the program's queries go back to it.
  static void output(const char* bytes, size_t length, void* user) {
    // hangUp sets master_ to -1; answers produced after that are dropped.
    int master = static_cast<TerminalSession*>(user)->master_;
    if (master >= 0) (void)!write(master, bytes, length);
  }
};

namespace {
// Value-initialised first: later libvterm releases add callbacks (sb_clear in
// 0.3), and every one not named here must stay null.
VTermScreenCallbacks screenCallbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = VtermCallbacks::settermprop;
  callbacks.bell = VtermCallbacks::bell;
  return callbacks;
}
// libvterm keeps the pointer to this table and does not copy it, so the table must outlive every
// session.
const VTermScreenCallbacks kScreenCallbacks = screenCallbacks();

// The length of the kitty keyboard protocol's push (CSI > flags u) or pop
// (CSI < count u) at the start of bytes, 0 for anything else; its count
// in count (pops default to one).
size_t keyboardFlagsSequence(std::string_view bytes, char& leader, int& count) {
  // Four bytes is the shortest form, as in ESC [ < u with no number.
  if (bytes.size() < 4 || bytes.substr(0, 2) != "\x1b[" || (bytes[2] != '>' && bytes[2] != '<')) {
    return 0;
  }
  size_t end = 3;
  while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) != 0)) ++end;
  // Another final byte or a semicolon means some other sequence, which is left to the emulator.
  if (end >= bytes.size() || bytes[end] != 'u') return 0;
  leader = bytes[2];
  // ESC [ < 2 u has end = 4, so count is 2 and the length 5. For a push the number holds flags,
  // not a count, so count stays 1.
  count = leader == '<' && end > 3 ? std::stoi(std::string(bytes.substr(3, end - 3))) : 1;
  return end + 1;
}
}  // namespace

// mouse(0, true, 8, 3) gives ESC [ < 0 ; 8 ; 3 M; the release differs only in its final m.
std::string keys::mouse(int button, bool down, int column, int row) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
         std::to_string(row) + (down ? "M" : "m");
}

std::string keys::ctrl(bool right, Action action) {
  // In the order of Action. The modifier field is one plus the modifier bits, so 5 means Ctrl is
  // held and 1 that nothing is any more; after the colon, 2 is a repeat and 3 a release, while a
  // press needs no event type.
  static const char* const kActions[] = {"5u", "5:2u", "1:3u"};
  return std::string(right ? "\x1b[57448;" : "\x1b[57442;") + kActions[static_cast<int>(action)];
}

bool nobodyHasATempFolder() {
  // Without root asNobody changes nothing, so there is no folder to look for.
  return getuid() != 0 || !plainUserTempBase().empty();
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& status) {
  if (status.signal != 0) return os << "killed by signal " << status.signal;
  return os << "exit code " << status.code;
}

TerminalSession::TerminalSession(SessionOptions options)
    : folder_(makeTempFolder((options.asNobody || options.processLimit >= 0) && getuid() == 0)),
      columns_(options.columns),
      rows_(options.rows),
      answersKeyboardQuery_(options.answersKeyboardQuery) {
  // Folders come before files, so that a file's name may lie inside one of them.
  for (const std::string& name : options.folders)
    std::filesystem::create_directories(folder_ / name);
  for (const auto& [name, bytes] : options.files) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  for (const std::string& name : options.fifos) {
    if (mkfifo((folder_ / name).c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
  }
  // A process limit counts every process of the user: one of its own runs nothing else.
  const bool dropRoot = (options.asNobody || options.processLimit >= 0) && getuid() == 0;
  // Process 1234567 gets user id 1900234567. Deriving it from the pid keeps test processes running
  // side by side from counting against each other's limit.
  const uid_t user = options.processLimit >= 0 ? 1'900'000'000 + getpid() % 1'000'000 : 65534;
  if (dropRoot) {
    std::filesystem::permissions(folder_, std::filesystem::perms::all);
    // Root still owns these files, so the unprivileged user gets its access through the "others"
    // bits.
    for (const auto& [name, bytes] : options.files) {
      std::filesystem::permissions(
          folder_ / name,
          std::filesystem::perms::others_read | std::filesystem::perms::others_write,
          std::filesystem::perm_options::add);
    }
  }
  // Comes after the loop above and replaces the permissions instead of adding to them, so the
  // write access just given to others is taken away again.
  for (const std::string& name : options.readOnly) {
    using std::filesystem::perms;
    std::filesystem::permissions(folder_ / name,
                                 perms::owner_read | perms::group_read | perms::others_read);
  }

  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replacedVariable(*entry)) environment.emplace_back(*entry);
  }
  // The options' own variables take the place of the defaults.
  auto given = [&](std::string_view name) {
    return std::any_of(options.environment.begin(), options.environment.end(),
                       [&](const auto& entry) { return entry.first == name; });
  };
  if (!given("TERM")) environment.emplace_back("TERM=xterm-256color");
  if (!given("SDL_AUDIODRIVER")) environment.emplace_back("SDL_AUDIODRIVER=dummy");
  for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
  // Filled only once environment is complete: another push_back could move the strings and leave
  // these pointers dangling.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = options.binary.empty() ? TASTEN_BINARY : options.binary;
  if (dropRoot) {
    // The build tree may lie where the unprivileged user cannot reach it.
    std::filesystem::path copy = folder_ / ".tastenmeister";
    std::filesystem::copy_file(binary, copy);
    binary = copy.string();
  }
  char* argv[] = {binary.data(), nullptr};
  std::string folder = folder_.string();

  // libvterm takes rows before columns, in its cell positions too.
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, options.utf8 ? 1 : 0);
  vterm_output_set_callback(vterm_, VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vterm_);
  // Without this libvterm has no second buffer and does not follow the program's switch to the
  // alternate screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  // Handed to forkpty, so the program finds the right size at its first look and needs no
  // SIGWINCH.
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns_);
  size.ws_row = static_cast<unsigned short>(rows_);
  int jobPipe[2] = {-1, -1};
  if (options.underShell) options.asJob = true;
  // Close-on-exec keeps the pipe out of the program. It also lets the read below end, should the
  // parent die before it has sent the pid.
  if (options.asJob && pipe2(jobPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) throw std::runtime_error("forkpty failed");
  if (child_ == 0) {
    // A blocked signal mask and ignored signals survive an exec, so whatever the test runner has
    // set is undone here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : {SIGTERM, SIGINT, SIGPIPE, SIGWINCH}) ::signal(number, SIG_DFL);
    ::signal(SIGHUP, options.ignoreHangup ? SIG_IGN : SIG_DFL);
    // This limit and the next are set before runAsJob, so they bind the job's parent as well. Soft
    // and hard limit are equal, so an unprivileged program cannot raise them.
    if (options.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                   static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.openFilesLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.openFilesLimit),
                   static_cast<rlim_t>(options.openFilesLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    // The group goes first: once the user id is given up, the process may no longer change its
    // group.
    if (dropRoot && (setgid(user) != 0 || setuid(user) != 0)) _exit(126);
    if (options.asJob) runAsJob(jobPipe[1], options.underShell, options.shellTakesTerminalAtStop);
    // Set last, in the program's own process: after the change of user, so
    // that the exec does not count against the limit.
    for (auto [resource, value] : {std::pair{RLIMIT_NPROC, options.processLimit},
                                   std::pair{RLIMIT_AS, options.addressSpaceLimit}}) {
      rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      // A value of -1 turns into a huge rlim_t above, but value is tested first and the limit is
      // then not applied.
      if (value >= 0 && setrlimit(resource, &limit) != 0) _exit(126);
    }
    // The descriptor itself closes at the exec; the copies dup2 makes do not inherit the flag and
    // stay open.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (options.inputFromNull) dup2(null, STDIN_FILENO);
    if (options.outputToNull) dup2(null, STDOUT_FILENO);
    // execve does no PATH search and runs after the chdir, so a relative binary is looked up in
    // the working folder. 127 stands for a failure of either call.
    if (chdir(folder.c_str()) == 0) execve(argv[0], argv, envp.data());
    _exit(127);
  }
  program_ = child_;
  if (options.asJob) {
    // The write end must be closed here first; otherwise the read would never see the end of the
    // pipe if the child died without writing.
    close(jobPipe[1]);
    pid_t job = -1;
    // Waits until the job exists. On a short read program_ stays the same as child_.
    if (read(jobPipe[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job)) program_ = job;
    close(jobPipe[0]);
  }
  // readOutput drains until EAGAIN and type must notice a full input queue; both would block
  // without O_NONBLOCK.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalSession::~TerminalSession() {
  if (child_ > 0 && !exit_) {
    kill(child_, SIGKILL);
    // Blocking is fine after SIGKILL, which no process can catch or ignore.
    reap(true);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vterm_);
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void TerminalSession::type(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    // The queue may take only part of the bytes; the rest is tried in the next round, as after
    // EINTR. Other errors end the call silently.
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The program is not reading: take its output meanwhile so neither side stalls.
      readOutput(std::chrono::milliseconds(10));
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void TerminalSession::resize(int columns, int rows) {
  // cell and rowText take their bounds from columns_ and rows_, so these change together with the
  // emulator. TIOCSWINSZ then makes the kernel send SIGWINCH to the foreground group.
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalSession::signal(int number) {
  // Once the exit has been reaped the pid may belong to another process, so nothing is sent any
  // more.
  if (program_ > 0 && !exit_) kill(program_, number);
}

std::optional<termios> TerminalSession::terminalModes() const {
  termios modes{};
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return std::nullopt;
  return modes;
}

bool TerminalSession::programInBackground() const {
  return master_ >= 0 && tcgetpgrp(master_) != getpgid(program_);
}

bool TerminalSession::cookedMode() const {
  termios modes{};
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return false;
  // All three flags must be set, and ICRNL too, which turns the Enter key's carriage return into
  // the newline that ends a line.
  const tcflag_t wanted = ICANON | ECHO | ISIG;
  return (modes.c_lflag & wanted) == wanted && (modes.c_iflag & ICRNL) != 0;
}

size_t TerminalSession::pendingInput() const {
  if (master_ < 0) return 0;
  // O_NOCTTY keeps the test process from acquiring this as its controlling terminal.
  int slave = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return 0;
  // Counted without line editing, which would hide a line not ended.
  termios modes{};
  tcgetattr(slave, &modes);
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // TCSANOW leaves the waiting input alone, where TCSAFLUSH would throw it away. The program's
  // modes are back as soon as the count is taken.
  tcsetattr(slave, TCSANOW, &raw);
  int count = 0;
  ioctl(slave, FIONREAD, &count);
  tcsetattr(slave, TCSANOW, &modes);
  close(slave);
  return static_cast<size_t>(std::max(0, count));
}

bool TerminalSession::shellMode() const {
  termios modes{};
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return false;
  // Masks three flags and expects ISIG alone: the state shellLoop sets, and neither cooked nor
  // fully raw.
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == ISIG && (modes.c_iflag & ICRNL) != 0;
}

void TerminalSession::bringToForeground() {
  // Goes to the shell, not the program. Use it only with underShell: without its handler SIGUSR1
  // ends the process.
  if (child_ > 0 && !exit_) kill(child_, SIGUSR1);
}

std::vector<pid_t> childrenOf(pid_t parentPid) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) == 0) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // pid (name) state ppid ...: the name may hold blanks and parentheses.
    size_t close = line.rfind(')');
    // A process that ended since the listing leaves an empty line and is passed over.
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == parentPid) found.push_back(std::stoi(name));
  }
  return found;
}

std::vector<pid_t> TerminalSession::children() const {
  if (program_ <= 0) return {};
  return childrenOf(program_);
}

bool TerminalSession::stopped() const {
  std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command name in parentheses, which may hold blanks.
  size_t close = line.rfind(')');
  // In "42 (a b) T 1" the state stands two places after the last parenthesis. A process that is
  // gone gives an empty line and counts as not stopped.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// With wanted false this also holds for a program that has ended, not only for one that runs
// again.
bool TerminalSession::waitUntilStopped(bool wanted, std::chrono::milliseconds timeout) {
  return waitFor([&] { return stopped() == wanted; }, timeout);
}

void TerminalSession::hangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  // Keeps readOutput from polling a closed descriptor and makes waitFor give up after one last
  // test of its condition.
  outputEnded_ = true;
}

size_t TerminalSession::readOutput(std::chrono::milliseconds timeout) {
  if (outputEnded_) return 0;
  pollfd fd{master_, POLLIN, 0};
  // Only the first byte is waited for; the loop below takes what is there and returns at EAGAIN.
  if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return 0;
  char bytes[65536];
  size_t total = 0;
  for (;;) {
    ssize_t n = read(master_, bytes, sizeof bytes);
    if (n > 0) {
      output_.append(bytes, static_cast<size_t>(n));
      emulate(std::string_view(bytes, static_cast<size_t>(n)));
      total += static_cast<size_t>(n);
      // Comes after the append, because it searches output_ and not just this piece; a query split
      // over two reads is found that way.
      answerKeyboardQueries();
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      return total;
    } else {
      // EIO: every copy of the terminal's other side is closed.
      outputEnded_ = true;
      return total;
    }
  }
}

void TerminalSession::emulate(std::string_view bytes) {
  // libvterm leaves out the kitty keyboard protocol: its pushes and pops are
  // followed here, each on the screen that shows when it comes.
  size_t done = 0;
  // Without answersKeyboardQuery_ the loop does not run and all bytes go to the emulator in one
  // piece.
  for (size_t at = bytes.find('\x1b'); answersKeyboardQuery_ && at != std::string_view::npos;
       at = bytes.find('\x1b', at + 1)) {
    char leader = 0;
    int count = 0;
    size_t length = keyboardFlagsSequence(bytes.substr(at), leader, count);
    if (length == 0) continue;
    // What precedes the sequence goes in first, so that a screen switch within it has already
    // changed alternateScreen_: in ESC[?1049h ESC[>1u the push counts for the alternate screen.
    vterm_input_write(vterm_, bytes.data() + done, at - done);
    int& depth = alternateScreen_ ? alternateFlagDepth_ : mainFlagDepth_;
    // A pop of 0 counts as one, and a pop of 3 at depth 1 leaves 0, not -2.
    depth = leader == '>' ? depth + 1 : std::max(0, depth - std::max(1, count));
    done = at + length;
  }
  vterm_input_write(vterm_, bytes.data() + done, bytes.size() - done);
}

void TerminalSession::answerKeyboardQueries() {
  const std::string& kQuery = report_bytes::kKeyboardQuery;
  if (!answersKeyboardQuery_) return;
  for (size_t at; (at = output_.find(kQuery, queriesAnswered_)) != std::string::npos;) {
    // Moved on before type, which may call readOutput and so come back here; the same query would
    // otherwise be answered twice.
    queriesAnswered_ = at + kQuery.size();
    type("\x1b[?0u");
  }
  // A query cut off at the end of what came so far is found next time.
  queriesAnswered_ =
      std::max(queriesAnswered_, output_.size() - std::min(output_.size(), kQuery.size() - 1));
}

bool TerminalSession::waitFor(const std::function<bool()>& condition,
                              std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    // Tested before the time and the end of output, so a timeout of zero still looks once and the
    // last bytes read still count.
    if (condition()) return true;
    if (Clock::now() >= end || outputEnded_) return false;
    // The short limit makes conditions that do not depend on output, such as stopped(), be tested
    // regularly too.
    readOutput(std::chrono::milliseconds(20));
  }
}

bool TerminalSession::waitForText(std::string_view utf8, std::optional<int> row,
                                  std::chrono::milliseconds timeout) {
  return waitFor(
      [&] {
        if (row) return rowText(*row).find(utf8) != std::string::npos;
        return shows(utf8);
      },
      timeout);
}

void TerminalSession::reap(bool block) {
  // A status can be collected only once, so exit_ is kept and later calls do nothing. With asJob
  // it comes from the parent, which ends the way the job did.
  if (child_ <= 0 || exit_) return;
  int status = 0;
  pid_t done = waitpid(child_, &status, block ? 0 : WNOHANG);
  if (done != child_) return;
  if (WIFEXITED(status)) exit_ = ExitStatus::exited(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) exit_ = ExitStatus::killedBy(WTERMSIG(status));
}

std::optional<ExitStatus> TerminalSession::waitForExit(std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  for (reap(false); !exit_ && Clock::now() < end; reap(false)) {
    if (outputEnded_) {
      // Nothing more to read: give the exit a moment to follow.
      poll(nullptr, 0, 5);
    } else {
      // Reading is part of the wait: a program blocked on a full terminal would never reach its
      // exit.
      readOutput(std::chrono::milliseconds(10));
    }
  }
  // What the program wrote last may still be on its way.
  while (exit_ && readOutput(std::chrono::milliseconds(0)) > 0) {
  }
  return exit_;
}

std::optional<ExitStatus> TerminalSession::waitForExitUnread(std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  // Nothing is drained here, so a program that fills the terminal's buffer may stay blocked until
  // the timeout.
  for (reap(false); !exit_ && Clock::now() < end; reap(false)) poll(nullptr, 0, 5);
  return exit_;
}

ScreenCell TerminalSession::cell(int column, int row) const {
  ScreenCell result;
  VTermScreenCell raw{};
  if (column < 1 || column > columns_ || row < 1 || row > rows_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw)) {
    // Positions off the screen read as a blank in the default colours, 7 on 0, and are no error.
    result.text = " ";
    return result;
  }
  // A cell may hold a base character followed by combining ones; a zero ends the list early.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    // Marks the second half of a double-width character, which therefore reads as a space.
    if (raw.chars[i] == static_cast<uint32_t>(-1)) break;
    appendUtf8(result.text, raw.chars[i]);
  }
  if (result.text.empty()) result.text = " ";

  auto colour = [&](const VTermColor& value, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&value) : VTERM_COLOR_IS_DEFAULT_BG(&value)) {
      return foreground ? 7 : 0;
    }
    // Indexes from 16 up have no PC colour and give -1.
    if (VTERM_COLOR_IS_INDEXED(&value)) return pcColour(value.indexed.idx);
    // An RGB colour: find it in the palette of the 16.
    for (int index = 0; index < 16; ++index) {
      VTermColor entry;
      vterm_state_get_palette_color(vterm_obtain_state(vterm_), index, &entry);
      if (vterm_color_is_equal(&entry, &value)) return pcColour(index);
    }
    return -1;
  };
  result.foreground = colour(raw.fg, true);
  result.background = colour(raw.bg, false);
  // Swapped after the defaults are resolved, so plain text in reverse reads as 0 on 7.
  if (raw.attrs.reverse) std::swap(result.foreground, result.background);
  result.bold = raw.attrs.bold != 0;
  return result;
}

std::string TerminalSession::text(int column, int row, int length) const {
  std::string result;
  // length counts cells, not bytes: the result is longer in bytes where a cell holds non-ASCII
  // text.
  for (int i = 0; i < length; ++i) result += cell(column + i, row).text;
  return result;
}

std::string TerminalSession::rowText(int row) const {
  return text(1, row, columns_);
}

// Searches row by row, so text that wraps onto the next row is not found.
bool TerminalSession::shows(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row) {
    if (rowText(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

std::string TerminalSession::screenDump() const {
  std::ostringstream dump;
  for (int row = 1; row <= rows_; ++row) dump << rowText(row) << "\n";
  dump << "cursor (" << cursorColumn() << ", " << cursorRow() << ")"
       << (alternateScreen_ ? ", alternate screen" : "") << "\n";
  return dump.str();
}

int TerminalSession::cursorColumn() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  // libvterm counts from 0, the session from 1.
  return position.col + 1;
}

int TerminalSession::cursorRow() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

std::optional<std::string> TerminalSession::readFile(const std::string& name) const {
  std::ifstream file(folder_ / name, std::ios::binary);
  // An empty file gives an empty string; nothing comes back only when the file cannot be opened.
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace tastenmeister
