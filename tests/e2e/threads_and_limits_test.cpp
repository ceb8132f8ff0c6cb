// The program's threads and what it does where it can have none: its
// signals land on the main thread only, and a limit on processes or memory
// ends in a sound run or in German words, never in an abort.
#include <dirent.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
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

}  // namespace
}  // namespace tastenmeister
