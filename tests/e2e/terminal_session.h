#pragma once

// TerminalSession runs the built program in a pseudo-terminal of its own and
// reads what it shows through libvterm, a real terminal emulator:
//
//   TerminalSession session;                       // 80 x 25, fresh folder
//   ASSERT_TRUE(session.waitForText("Tastenmeister V3.0"));
//   session.type(keys::kDown);
//   ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 8).text == ">"; }));
//   session.type(keys::kEsc);
//   ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
//
// The program starts in an empty temporary folder (files can be put there
// first), with TERM=xterm-256color, no locale settings, no session bus and SDL's dummy audio
// driver. Columns and rows count from 1, as in the program; colours come back
// as PC colours 0-15. Every wait has a generous timeout and returns false (or
// nothing) when it runs out, so a broken program fails a test instead of
// hanging it. Never sleep for a fixed time: wait for what the screen must show.
// A lone Esc is told from a key sequence by a short pause, so after typing
// Esc wait for its effect before typing more.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tastenmeister {

// The bytes a terminal sends for some keys.
namespace keys {
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
// A mouse button (0 left, 1 middle, 2 right) going down or up at a cell, in
// the SGR form the program asks the terminal for.
std::string mouse(int button, bool down, int column = 1, int row = 1);
// Left or Right Ctrl pressed, repeated while held, or released, as the kitty
// keyboard protocol reports them with event types.
enum class Action { kPress, kRepeat, kRelease };
std::string ctrl(bool right, Action action);
}  // namespace keys

// What the shell of SessionOptions::underShell prints when its job stops.
inline constexpr std::string_view kShellSaysStopped = "[1]+ Angehalten";

struct SessionOptions {
  // The program to run; empty for the one this build made.
  std::string binary;
  int columns = 80;
  int rows = 25;
  // Files (name, bytes) written into the working folder before the start.
  std::vector<std::pair<std::string, std::string>> files;
  // Of those files, the ones made read-only (0444) before the start.
  std::vector<std::string> readOnly;
  // Folders made in the working folder before the start.
  std::vector<std::string> folders;
  // FIFOs (named pipes) made in the working folder before the start.
  std::vector<std::string> fifos;
  // Start the program as a shell starts a job: in a process group of its own
  // that is the terminal's foreground group, under a parent in the terminal's
  // session, so that a stop signal stops it (a session leader's own group is
  // orphaned, and the system discards stop signals there).
  bool asJob = false;
  // As asJob, under a parent that acts as an interactive shell: when the job
  // stops, it takes the terminal (its own process group in the foreground,
  // no echo and no line editing, as a line editor sets them) and prints
  // kShellSaysStopped; bringToForeground gives the terminal back and
  // continues the job, as fg does.
  bool underShell = false;
  // With asJob: when the program stops, its parent takes the terminal back
  // as a shell does: its own group in the foreground, its own modes set
  // (erase is Ctrl+H, kShellErase), a line of its own written ("[1]+
  // Angehalten"). A continue from outside then runs the program in the background.
  bool shellTakesTerminalAtStop = false;
  // Environment variables (name, value) set for the program on top of the defaults.
  std::vector<std::pair<std::string, std::string>> environment;
  // Start with SIGHUP ignored, as under nohup: hanging up then only ends the input.
  bool ignoreHangup = false;
  // Run as the unprivileged user "nobody" when the tests run as root, so that
  // file permissions count (root may write a read-only file).
  bool asNobody = false;
  // The terminal speaks the kitty keyboard protocol: it answers the
  // protocol's query (libvterm itself does not) and keeps its flag stacks.
  bool answersKeyboardQuery = false;
  // Limits set for the program alone (setrlimit), -1 for none: the processes
  // and threads its user may have (when the tests run as root, the program
  // runs as a user id of its own that runs nothing else), and its address
  // space in bytes.
  long processLimit = -1;
  long addressSpaceLimit = -1;
  // A limit on the size of files the program writes (bytes), with SIGXFSZ
  // as the program itself sets it; -1 for none.
  long fileSizeLimit = -1;
  // A limit on the number of files the program may have open; -1 for none.
  long openFilesLimit = -1;
  // Standard input, or standard output, is /dev/null instead of the terminal.
  bool inputFromNull = false;
  bool outputToNull = false;
  // The emulator reads UTF-8; false: single bytes (ISO 8859-1) and the DEC
  // line-drawing set, as a Latin-1 xterm.
  bool utf8 = true;
};

// The erase character of the shell's own modes (shellTakesTerminalAtStop):
// the terminal's default is DEL.
inline constexpr unsigned char kShellErase = '\b';

// How the program ended: an exit code, or the signal that ended it.
struct ExitStatus {
  int code = -1;
  int signal = 0;
  static ExitStatus exited(int code) { return {code, 0}; }
  static ExitStatus killedBy(int signal) { return {-1, signal}; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& os, const ExitStatus& status);

// Whether asNobody can work here: false when the tests run as root and the
// user nobody can reach neither TMPDIR nor /tmp; a test that needs it is
// skipped then, with kNobodyHasNoFolder as the reason.
bool nobodyHasATempFolder();
inline constexpr const char* kNobodyHasNoFolder =
    "the user nobody can reach neither TMPDIR nor /tmp";

// One character cell: its text as UTF-8 (a space when empty) and PC colours
// (-1 when the terminal holds a colour outside the 16).
struct ScreenCell {
  std::string text;
  int foreground = 7;
  int background = 0;
  bool bold = false;
};

// The processes whose parent is parentPid, running or stopped, as /proc lists them.
std::vector<pid_t> childrenOf(pid_t parentPid);

class TerminalSession {
 public:
  static constexpr std::chrono::milliseconds kTimeout{10'000};

  explicit TerminalSession(SessionOptions options = {});
  TerminalSession(int columns, int rows) : TerminalSession(sized(columns, rows)) {}
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // --- Doing ---
  // Bytes as the keyboard (or mouse) sends them.
  void type(std::string_view bytes);
  // The window changes size (the program gets SIGWINCH).
  void resize(int columns, int rows);
  // Sends a signal to the program.
  void signal(int number);
  // Closes the terminal, as when its window is closed.
  void hangUp();
  // The shell (underShell) gives the terminal back to the job and continues it.
  void bringToForeground();

  // --- Waiting ---
  // Reads the program's output until condition holds; false on timeout.
  bool waitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kTimeout);
  // Waits until utf8 shows on some row (or on the given row).
  bool waitForText(std::string_view utf8, std::optional<int> row = std::nullopt,
                   std::chrono::milliseconds timeout = kTimeout);
  // Waits until the program has ended, reading its output to the last byte.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout = kTimeout);
  // Waits until the program has ended without reading its output meanwhile,
  // as a terminal that has stopped reading would.
  std::optional<ExitStatus> waitForExitUnread(std::chrono::milliseconds timeout);

  // --- Looking ---
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  ScreenCell cell(int column, int row) const;
  // The row's text as UTF-8, all columns.
  std::string rowText(int row) const;
  // length cells of a row from column on.
  std::string text(int column, int row, int length) const;
  // True when utf8 shows on some row.
  bool shows(std::string_view utf8) const;
  // Every row, one per line, for failure messages.
  std::string screenDump() const;
  int cursorColumn() const;
  int cursorRow() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool alternateScreen() const { return alternateScreen_; }
  // libvterm's mouse mode: 0 off, 1 clicks, 2 drags, 3 moves.
  int mouseMode() const { return mouseMode_; }
  int bells() const { return bells_; }
  // How many flag sets of the kitty keyboard protocol are pushed on the
  // main or the alternate screen's stack, which the protocol keeps apart.
  int keyboardFlagDepth(bool alternate) const {
    return alternate ? alternateFlagDepth_ : mainFlagDepth_;
  }
  // The bytes typed that nobody has read yet, in the terminal's input.
  size_t pendingInput() const;
  // The program's process, while it runs.
  pid_t pid() const { return program_; }
  // Every byte the program has sent.
  const std::string& output() const { return output_; }
  // The terminal's line discipline is cooked: lines edited, typed keys
  // echoed, Ctrl+C a signal, as a shell leaves it.
  bool cookedMode() const;
  // The terminal's settings are those the shell (underShell) sets for itself.
  bool shellMode() const;
  // The program's own child processes, running or stopped (its guardian).
  std::vector<pid_t> children() const;
  // The terminal's modes now.
  std::optional<termios> terminalModes() const;
  // The program's process group is not the terminal's foreground group.
  bool programInBackground() const;
  // The program is stopped (by SIGTSTP or SIGSTOP).
  bool stopped() const;
  // Waits until the program is stopped (or, with false, running again).
  bool waitUntilStopped(bool stopped = true, std::chrono::milliseconds timeout = kTimeout);

  // --- Files ---
  const std::filesystem::path& folder() const { return folder_; }
  // The bytes of a file in the working folder, or nothing when it is missing.
  std::optional<std::string> readFile(const std::string& name) const;

 private:
  friend struct VtermCallbacks;
  static SessionOptions sized(int columns, int rows) {
    SessionOptions options;
    options.columns = columns;
    options.rows = rows;
    return options;
  }
  // Takes what the program wrote, waiting up to timeout for the first byte;
  // returns how many bytes came.
  size_t readOutput(std::chrono::milliseconds timeout);
  // Hands what the program wrote to the emulator.
  void emulate(std::string_view bytes);
  void answerKeyboardQueries();
  void reap(bool block);

  std::filesystem::path folder_;
  int columns_;
  int rows_;
  int master_ = -1;
  bool outputEnded_ = false;
  pid_t child_ = -1;
  // The program itself: child_, or the job that child_ started (asJob).
  pid_t program_ = -1;
  std::optional<ExitStatus> exit_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  bool cursorVisible_ = true;
  bool alternateScreen_ = false;
  int mouseMode_ = 0;
  int bells_ = 0;
  int mainFlagDepth_ = 0;
  int alternateFlagDepth_ = 0;
  bool answersKeyboardQuery_ = false;
  size_t queriesAnswered_ = 0;  // how far output_ has been searched for the query
};

}  // namespace tastenmeister
