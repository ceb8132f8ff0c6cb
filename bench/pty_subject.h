#pragma once
// Shared by the measuring programs: a program in a pseudo-terminal of its
// own, driven by typed bytes, and the peer it is measured against.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// A program and the keys that bring it to where typed letters sound.
struct Subject {
  std::string name;
  std::vector<std::string> command;
  std::vector<std::string> toKeying;  // typed one by one, 100 ms apart
  std::vector<std::string> toLeave;
};

// The trainer at speed 96 (1 ms per step): an "e" is over in 215 ms. Its
// settings file is written into dir. "Eigene Zeichen" is the first command
// row, ten rows down.
inline Subject trainer(const std::string& program, const std::string& dir) {
  const std::string settings = dir + "/morsinit.txt";
  if (FILE* f = std::fopen(settings.c_str(), "wb")) {
    std::fputs("C:\\\r\n96\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n1500\r\n", f);
    std::fclose(f);
  }
  const std::string absolute =
      program[0] == '/' ? program : std::string(getcwd(nullptr, 0)) + "/" + program;
  Subject s{"trainer", {absolute}, {}, {"\x1b", "\x1b"}};
  s.toKeying.assign(10, "\x1b[B");
  s.toKeying.push_back("\r");
  return s;
}

// cwcp at 60 WPM (a dot of 20 ms) in its "Keyboard" mode, the 18th row of
// its menu, where each typed letter is sent at once. Its keypad mode takes
// the cursor keys as the terminal sends them then.
inline Subject peer() {
  Subject s{"cwcp", {"cwcp", "-s", "p", "-w", "60", "-t", "1500"}, {}, {"\x1b"}};
  s.toKeying.assign(17, "\x1bOB");
  s.toKeying.push_back("\r");
  return s;
}

// The floor (floor_client.cpp, built beside the trainer's benchmarks): each
// key's tone written at the server's read index; with pauses, its stream
// paused after a second without a key, as the trainer's is.
inline Subject floorClient(const std::string& program, bool pauses) {
  Subject s{pauses ? "floor (pausing)" : "floor", {program}, {}, {"\x1b"}};
  if (pauses) s.command.push_back("pause");
  return s;
}

inline bool peerInstalled() {
  return std::system("command -v cwcp >/dev/null 2>&1") == 0;
}

// Reads what the program writes for ms (a program may redraw a clock all
// the time, so its quiet is not waited for).
inline void drain(int fd, int ms) {
  using Steady = std::chrono::steady_clock;
  char buffer[65536];
  const Steady::time_point until = Steady::now() + std::chrono::milliseconds(ms);
  pollfd p{fd, POLLIN, 0};
  for (Steady::time_point now = Steady::now(); now < until; now = Steady::now()) {
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1);
    if (poll(&p, 1, left) > 0 && read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

inline bool typeIn(int master, const std::string& bytes) {
  return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// The subject started in an 80x25 pseudo-terminal in dir; its pid, and the
// terminal's master side in master.
inline pid_t spawn(const Subject& subject, const std::string& dir, int& master) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> argv;
    for (const std::string& a : subject.command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Leaves with the subject's own keys, then ends it for certain.
inline void leave(const Subject& subject, int master, pid_t child) {
  for (const std::string& key : subject.toLeave) {
    if (!typeIn(master, key)) break;
    drain(master, 300);
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(master);
}

}  // namespace bench
