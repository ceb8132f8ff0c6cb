// Start-up time and peak memory of the trainer, run in a pseudo-terminal.
//
//   startup_memory PROGRAM [runs]
//
// Start-up: from just before exec to the last byte of the first screen (the
// output then stays quiet for 300 ms). Each run then types "et" in "Eigene
// Zeichen" (about 6 s of sound at the built-in speed), leaves with Esc twice, and the peak resident memory of
// the whole run comes from wait4. The program runs in a fresh temporary
// directory each time, so its settings file starts from the defaults. Run it
// once with PULSE_SERVER set to bench/pulse-null-sink's server (a device)
// and once without any sound server (no device).

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Reads until the output has been quiet for quietMs; the time of the last byte.
Clock::time_point drain(int fd, int quietMs, Clock::time_point last) {
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMs) > 0) {
    if (read(fd, buffer, sizeof buffer) <= 0) break;
    last = Clock::now();
  }
  return last;
}

bool send(int fd, const char* bytes) {
  const auto length = static_cast<ssize_t>(std::char_traits<char>::length(bytes));
  return write(fd, bytes, static_cast<size_t>(length)) == length;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_memory PROGRAM [runs]\n");
    return 2;
  }
  const std::string program = std::filesystem::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  std::vector<double> startups, peaksMb;
  for (int run = 0; run < runs; ++run) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tasten-start-" + std::to_string(getpid()) + "-" +
                                       std::to_string(run));
    std::filesystem::create_directories(dir);
    int master;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    const Clock::time_point start = Clock::now();
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const Clock::time_point drawn = drain(master, 300, start);
    startups.push_back(ms(drawn - start));
    // Ten rows down to "Eigene Zeichen", Enter, a few letters, Esc, Esc.
    for (int i = 0; i < 10; ++i) send(master, "\x1b[B");
    send(master, "\r");
    drain(master, 200, drawn);
    send(master, "et");
    drain(master, 1000, drawn);
    send(master, "\x1b");
    drain(master, 500, drawn);
    send(master, "\x1b");
    drain(master, 500, drawn);
    int status = 0;
    rusage usage{};
    pid_t done = 0;
    for (int i = 0; i < 150 && done == 0; ++i) {
      done = wait4(child, &status, WNOHANG, &usage);
      if (done == 0) drain(master, 100, drawn);
      if (done == 0 && i % 20 == 19) send(master, "\x1b");  // still in a mode
    }
    if (done == 0) {
      kill(child, SIGTERM);
      wait4(child, &status, 0, &usage);
      std::fprintf(stderr, "run %d: the program did not end by itself\n", run);
    }
    close(master);
    peaksMb.push_back(usage.ru_maxrss / 1024.0);
    std::filesystem::remove_all(dir);
  }
  auto summary = [](const char* what, std::vector<double> v, const char* unit) {
    std::sort(v.begin(), v.end());
    std::printf("%s: min %.1f %s, median %.1f %s, max %.1f %s (%zu runs)\n", what, v.front(), unit,
                v[v.size() / 2], unit, v.back(), unit, v.size());
  };
  summary("start-up to first screen drawn", startups, "ms");
  summary("peak resident memory", peaksMb, "MB");
  return 0;
}
