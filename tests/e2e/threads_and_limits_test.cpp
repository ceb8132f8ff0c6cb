// The program's threads and what it does where it can have none: its
// signals land on the main thread only, and a limit on processes or memory
// ends in a sound run or in German words, never in an abort.
#include <dirent.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";

// The threads of a process, by id.
std::vector<pid_t> threadsOf(pid_t pid) {
  std::vector<pid_t> threads;
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* tasks = opendir(folder.c_str())) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') threads.push_back(std::stoi(entry->d_name));
    }
    closedir(tasks);
  }
  return threads;
}

// The signals a thread blocks, as /proc shows them: bit n - 1 for signal n.
uint64_t blockedBy(pid_t pid, pid_t thread) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) +
                       "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

// Every thread but the main one blocks the signals the program acts on
// (the ending ones, its notices and its watchdog's), the threads that the
// sound library starts among them, so that no handler runs beside the program.
TEST(ThreadsInTerminal, OnlyTheMainThreadTakesTheProgramsSignals) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  const pid_t pid = session.pid();
  // SDL's audio thread plays for the whole run.
  ASSERT_TRUE(session.waitFor([&] { return threadsOf(pid).size() > 1; })) << "no sound thread";
  const int kHandled[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT,  SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGXCPU, SIGVTALRM, SIGPROF, SIGWINCH, SIGTSTP, SIGCONT, SIGRTMIN};
  for (pid_t thread : threadsOf(pid)) {
    if (thread == pid) continue;
    const uint64_t blocked = blockedBy(pid, thread);
    for (int signal : kHandled) {
      EXPECT_NE(0u, blocked & (uint64_t{1} << (signal - 1)))
          << "thread " << thread << " takes signal " << signal;
    }
  }
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit());
}

// Continues and size changes by the hundred while a letter sounds: the
// program takes each on its main thread and goes on as before.
TEST(ThreadsInTerminal, AStormOfSignalsDuringSoundChangesNothing) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  for (int row = 1; row < 11; ++row) session.type(keys::kDown);
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitForText("Buchstaben drücken", 6)) << session.screenDump();
  session.type("t");
  for (int i = 0; i < 300; ++i) session.signal(i % 2 == 0 ? SIGCONT : SIGWINCH);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(6, 7).text == "t"; }))
      << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  expectTerminalGivenBack(session);
}

// The program a limit is tried on: a sanitizer's run-time needs threads and
// terabytes of address space of its own, so an unsanitized build of the
// program where one is given (TASTEN_PLAIN_BINARY, as make test does).
std::string programForLimits() {
  if (const char* plain = std::getenv("TASTEN_PLAIN_BINARY"); plain != nullptr && *plain != '\0') {
    return plain;
  }
#ifdef TASTEN_SANITIZED
  return {};
#else
  return TASTEN_BINARY;
#endif
}
constexpr const char* kNoPlainProgram =
    "the program is sanitized and TASTEN_PLAIN_BINARY names no unsanitized one";

// From the form into "Eigene Zeichen", a letter played, and out with Esc:
// the program plays (silently where it has no sound) and ends as usual.
void playALetterAndEnd(TerminalSession& session) {
  ASSERT_NO_FATAL_FAILURE(typeALetterInTheTypingMode(session));
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit()) << session.output();
  expectTerminalGivenBack(session);
}

// With no file left to open (ulimit -n 5: the terminal's three and the
// signal pipe's), the refusal at the start names the limit, not TERM.
TEST(LimitsInTerminal, TooManyOpenFilesAtTheStartAreNamedAsSuch) {
  const std::string program = programForLimits();
  if (program.empty()) GTEST_SKIP() << kNoPlainProgram;
  SessionOptions options;
  options.binary = program;
  options.openFilesLimit = 5;
  TerminalSession session(options);
  ASSERT_EQ(ExitStatus::exited(1), session.waitForExit());
  EXPECT_NE(std::string::npos, session.output().find("Zu viele offene Dateien"))
      << session.output();
  EXPECT_EQ(std::string::npos, session.output().find("TERM")) << session.output();
}

// With 1 process the program has no guardian and no thread, with 2 only
// its guardian, with 3 a sound thread that cannot start another; through
// SDL and through a sound server (which then needs no answer).
TEST(LimitsInTerminal, WithoutThreadsTheProgramPlaysSilentlyAndEndsAsUsual) {
  const std::string program = programForLimits();
  if (program.empty()) GTEST_SKIP() << kNoPlainProgram;
  for (bool server : {false, true}) {
    for (long processes : {1, 2, 3}) {
      SCOPED_TRACE(std::string(server ? "sound server, " : "SDL, ") + std::to_string(processes) +
                   " processes");
      SessionOptions options;
      options.binary = program;
      options.processLimit = processes;
      if (server) {
        options.environment = {{"SDL_AUDIODRIVER", ""},
                               {"PULSE_SERVER", "unix:/nonexistent/tasten-e2e"}};
      }
      TerminalSession session(options);
      playALetterAndEnd(session);
      EXPECT_EQ(std::string::npos, session.output().find("Fehler")) << session.output();
    }
  }
}

// How the program fares under an address-space limit: it reached its form
// (and is ended with Esc), or it ended on its own.
struct UnderLimit {
  bool ran = false;
  std::optional<ExitStatus> status;
  std::string output;
  bool givenBack = false;
};

UnderLimit runUnder(const std::string& program, long limit) {
  SessionOptions options;
  options.binary = program;
  options.addressSpaceLimit = limit;
  TerminalSession session(options);
  UnderLimit result;
  // Where even the locale could not be loaded, the frame is drawn in ASCII.
  result.ran = session.waitFor([&] { return session.shows("Tastenmeister V3.0"); });
  if (result.ran) session.type(keys::kEsc);
  result.status = session.waitForExit();
  result.output = session.output();
  result.givenBack = !session.alternateScreen() && session.cookedMode() && session.cursorVisible();
  return result;
}

// Too little address space for a thread's stack (the sound's) leaves the
// program silent; too little to start ends it with a German message, the
// terminal given back, exit status 1. Tried below the least limit it runs
// under, 64 KiB apart.
TEST(LimitsInTerminal, TooLittleAddressSpaceEndsInGermanWordsOrPlaysSilently) {
  const std::string program = programForLimits();
  if (program.empty()) GTEST_SKIP() << kNoPlainProgram;
  {
    SessionOptions options;
    options.binary = program;
    options.addressSpaceLimit = 32L << 20;
    TerminalSession session(options);
    playALetterAndEnd(session);
  }
  constexpr long kStep = 64L << 10;
  long fails = 1L << 20;
  long runs = 64L << 20;
  ASSERT_TRUE(runUnder(program, runs).ran);
  while (runs - fails > kStep) {
    const long middle = (fails + runs) / 2 / kStep * kStep;
    (runUnder(program, middle).ran ? runs : fails) = middle;
  }
  int outOfMemory = 0;
  for (long limit = runs - kStep; limit > runs - (1L << 20); limit -= kStep) {
    SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
    const UnderLimit under = runUnder(program, limit);
    ASSERT_TRUE(under.status.has_value());
    EXPECT_EQ(std::string::npos, under.output.find("Unerwarteter Fehler")) << under.output;
    EXPECT_EQ(std::string::npos, under.output.find("TERM")) << under.output;
    if (under.output.find("Der Arbeitsspeicher reicht nicht aus.") != std::string::npos) {
      ++outOfMemory;
      EXPECT_EQ(ExitStatus::exited(1), *under.status);
      EXPECT_TRUE(under.givenBack);
    }
  }
  // Lower down the loader or the C++ run-time gives up before the program
  // runs, and the terminfo library at times crashes on an allocation that
  // failed: those are not the program's to put into words.
  EXPECT_GT(outOfMemory, 0) << "no limit below " << (runs >> 10) << " KiB ended in the message";
}

}  // namespace
}  // namespace tastenmeister
