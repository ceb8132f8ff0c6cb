// The program stopped and continued, a transcript that cannot be written,
// and a standard output whose reader goes away: each ends or goes on with
// the terminal as the user needs it.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "key_report_bytes.h"
#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

using Clock = std::chrono::steady_clock;

const char kSettings[] =
    "C:\\\r\n35\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\nnot a setting\r\n";

// The terminal speaks the kitty keyboard protocol: its flags, which it keeps
// for each screen, are popped while the program's screen is still shown and
// pushed again once it is back.
TEST(StopInTerminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  const std::string& kPush = report_bytes::kKeyboardPush;
  const std::string& kPop = report_bytes::kKeyboardPop;
  const std::string kEnterFullScreen = "\x1b[?1049h", kLeaveFullScreen = "\x1b[?1049l";
  const std::string& kPasteOn = report_bytes::kBracketedPasteOn;
  const std::string& kPasteOff = report_bytes::kBracketedPasteOff;
  SessionOptions options;
  options.asJob = true;
  options.answersKeyboardQuery = true;
  TerminalSession session(options);
  startLiveKeying(session);
  ASSERT_TRUE(session.waitFor([&] { return session.output().find(kPush) != std::string::npos; }));
  const int mouseWhileKeying = session.mouseMode();

  size_t beforeStop = session.output().size();
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.waitUntilStopped()) << session.screenDump();
  session.waitFor([] { return false; }, std::chrono::milliseconds(100));
  std::string stopping = session.output().substr(beforeStop);
  EXPECT_NE(std::string::npos, stopping.find(kPop));
  EXPECT_LT(stopping.find(kPop), stopping.find(kLeaveFullScreen));
  EXPECT_NE(std::string::npos, stopping.find(kPasteOff));
  EXPECT_EQ(std::string::npos, stopping.find(kPasteOn));
  EXPECT_FALSE(session.alternateScreen());
  EXPECT_EQ(0, session.mouseMode());
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_TRUE(session.cookedMode());

  size_t beforeContinue = session.output().size();
  session.signal(SIGCONT);
  ASSERT_TRUE(session.waitUntilStopped(false));
  // Entering the alternate screen again clears it: what shows is drawn anew.
  ASSERT_TRUE(session.waitFor([&] {
    return session.alternateScreen() && session.shows("╡ Echtzeitmorsen ╞") &&
           session.shows("[Esc] = Abbruch") &&
           session.output().find(kPush, beforeContinue) != std::string::npos;
  })) << session.screenDump();
  EXPECT_GT(session.output().find(kPush, beforeContinue),
            session.output().find(kEnterFullScreen, beforeContinue));
  EXPECT_EQ(mouseWhileKeying, session.mouseMode());
  EXPECT_NE(std::string::npos, session.output().find(kPasteOn, beforeContinue));
  EXPECT_FALSE(session.cookedMode());

  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  expectTerminalGivenBack(session);
}

// A FIFO in place of the transcript that another process holds open and
// never reads, its buffer already full: the start line cannot be written.
class StalledTranscript {
 public:
  explicit StalledTranscript(const TerminalSession& session) {
    std::string fifo = (session.folder() / "morse.log").string();
    reader_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    char block[4096] = {};
    while (write(writer_, block, sizeof block) > 0) {
    }
  }
  ~StalledTranscript() {
    close(writer_);
    close(reader_);
  }

 private:
  int reader_ = -1;
  int writer_ = -1;
};

SessionOptions withFifoTranscript() {
  SessionOptions options;
  options.fifos = {"morse.log"};
  options.files = {{"morsinit.txt", kSettings}};
  return options;
}

TEST(StalledTranscriptInTerminal, EndsWithTheTranscriptErrorOnARestoredTerminal) {
  TerminalSession session(withFifoTranscript());
  StalledTranscript stalled(session);
  startLiveKeying(session);
  session.type("l");
  std::optional<ExitStatus> status = session.waitForExit();
  ASSERT_EQ(ExitStatus::exited(101), status) << session.screenDump();
  expectTerminalGivenBack(session);
  EXPECT_TRUE(session.shows("Runtime error 101 at startTranscript.")) << session.screenDump();
  EXPECT_EQ(kSettings, session.readFile("morsinit.txt"));
}

TEST(StalledTranscriptInTerminal, SigtermEndsTheWaitingWriteAtOnce) {
  TerminalSession session(withFifoTranscript());
  StalledTranscript stalled(session);
  startLiveKeying(session);
  session.type("l");
  // Give the program time to be inside the write that cannot go on.
  session.waitFor([] { return false; }, std::chrono::milliseconds(300));
  auto sent = Clock::now();
  session.signal(SIGTERM);
  ASSERT_EQ(ExitStatus::killedBy(SIGTERM), session.waitForExit());
  EXPECT_LT(Clock::now() - sent, std::chrono::milliseconds(1000));
  expectTerminalGivenBack(session);
  EXPECT_EQ(kSettings, session.readFile("morsinit.txt"));
}

// The terminal stops reading what the program writes (a stalled connection):
// the program blocks in a write to it, and SIGTERM still ends it, with the
// terminal's modes given back.
TEST(StalledTerminal, SigtermEndsAProgramBlockedOnItsOutput) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText("╡ Tastenmeister V3.0 ╞")) << session.screenDump();
  // Every size change draws the whole screen again; nobody reads it now.
  for (int i = 0; i < 60; ++i) {
    session.resize(80 + i % 2, 25);
    session.waitForExitUnread(std::chrono::milliseconds(10));
  }
  session.signal(SIGTERM);
  // The program's own loop never gets there: its watchdog restores and ends it.
  ASSERT_EQ(ExitStatus::killedBy(SIGTERM), session.waitForExitUnread(std::chrono::seconds(5)));
  EXPECT_TRUE(session.cookedMode());
}

// `tastenmeister | head -c 100`: standard input the terminal, standard
// output a pipe whose reader leaves after 100 bytes.
TEST(BrokenOutputPipe, EndsSoonAndLeavesTheTerminalAsItWas) {
  char folderPattern[] = "/tmp/tasten-e2e-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folderPattern));
  const std::string folder = folderPattern;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, &size));
  termios before{};
  ASSERT_EQ(0, tcgetattr(master, &before));
  int out[2];
  ASSERT_EQ(0, pipe(out));

  pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(master);
    close(out[0]);
    for (int number : {SIGPIPE, SIGTERM, SIGHUP, SIGINT}) ::signal(number, SIG_DFL);
    char* argv[] = {const_cast<char*>(TASTEN_BINARY), nullptr};
    char term[] = "TERM=xterm-256color";
    char audio[] = "SDL_AUDIODRIVER=dummy";
    char* envp[] = {term, audio, nullptr};
    if (chdir(folder.c_str()) == 0) execve(argv[0], argv, envp);
    _exit(127);
  }
  close(slave);
  close(out[1]);
  std::string head;
  char bytes[100];
  while (head.size() < 100) {
    ssize_t n = read(out[0], bytes, sizeof bytes - head.size());
    if (n <= 0) break;
    head.append(bytes, static_cast<size_t>(n));
  }
  close(out[0]);

  // Drain the terminal meanwhile, so that nothing the program writes there blocks.
  int status = 0;
  pid_t done = 0;
  auto end = Clock::now() + TerminalSession::kTimeout;
  fcntl(master, F_SETFL, O_NONBLOCK);
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < end) {
    char sink[4096];
    while (read(master, sink, sizeof sink) > 0) {
    }
    usleep(10'000);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_EQ(child, done) << "still running after the reader left";
  // Ended by the broken pipe or as for a lost terminal, or refused at start; never a success.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  termios after{};
  ASSERT_EQ(0, tcgetattr(master, &after));
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  close(master);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tastenmeister
