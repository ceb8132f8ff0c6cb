// Measures the live keying mode on the real platform, run in a pseudo-terminal
// of its own: how much of one core it takes while it waits 30 s for a key, and
// the delay from an input event (a Morse key button, given as a mouse button
// of the terminal, or a keyboard key) to the clock reading that follows it.
// Prints the figures.

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "machine/real_platform.h"
#include "program/receiving/live_keying.h"

using namespace tastenmeister;

namespace {

constexpr int kMaxReadings = 1 << 16;
constexpr int kIdleSeconds = 30;
constexpr int kEventRounds = 40;  // each: button down, button up, button down, button up, a key

int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Shared between the measuring process and the one that runs the mode.
struct SharedLog {
  std::atomic<int> waiting;  // set when the mode first waits
  std::atomic<int> count;
  int64_t readings[kMaxReadings];  // monotonic ns of each clock reading
};

// The real platform with every clock reading stamped into the log.
class ClockWatch : public Platform {
 public:
  ClockWatch(Platform& real, SharedLog& log) : Platform({}), real_(real), log_(log) {}

  bool keyWaiting() override { return real_.keyWaiting(); }
  uint8_t readKey() override { return real_.readKey(); }
  void toneOn(int hertz) override { real_.toneOn(hertz); }
  void toneOff() override { real_.toneOff(); }
  void waitMs(int64_t ms) override { real_.waitMs(ms); }
  TimeOfDay timeOfDay() override {
    TimeOfDay reading = real_.timeOfDay();
    int n = log_.count.load(std::memory_order_relaxed);
    if (n < kMaxReadings) {
      log_.readings[n] = nowNs();
      log_.count.store(n + 1, std::memory_order_release);
    }
    return reading;
  }
  CalendarDate date() override { return real_.date(); }
  uint8_t gamePort() override { return real_.gamePort(); }
  void idle() override {
    log_.waiting.store(1, std::memory_order_release);
    real_.idle();
  }
  void useMorseKey(bool inUse) override { real_.useMorseKey(inUse); }

 protected:
  void beep() override {}
  uint64_t randomSeed() override { return 0; }

 private:
  Platform& real_;
  SharedLog& log_;
};

[[noreturn]] void runModeInTerminal(int slave, SharedLog& log) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  setenv("TERM", "xterm-256color", 1);
  RealPlatform real;
  ClockWatch watch(real, log);
  MorseParams params;
  uint8_t lastPlayed = 0;
  TextPanel panel;
  ModeContext context{watch, params, lastPlayed, panel};
  runLiveKeying(context);
  real.restoreTerminal(false);
  _exit(0);
}

void send(int master, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

double processCpuSeconds(pid_t pid) {
  clockid_t cpuClock;
  if (clock_getcpuclockid(pid, &cpuClock) != 0) return -1;
  timespec ts{};
  if (clock_gettime(cpuClock, &ts) != 0) return -1;
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool waitForExit(pid_t pid, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Latencies {
  std::vector<double> micros;
  int missed = 0;
};

void printLatencies(const char* what, Latencies& l) {
  std::sort(l.micros.begin(), l.micros.end());
  auto at = [&](double q) {
    return l.micros[static_cast<size_t>(q * double(l.micros.size() - 1))];
  };
  if (l.micros.empty()) {
    std::printf("  %-22s unmeasured: no clock reading followed any of %d events\n", what, l.missed);
    return;
  }
  std::printf("  %-22s %3zu events: median %8.1f us, 90%% %8.1f us, 99%% %8.1f us, max %8.1f us",
              what, l.micros.size(), at(0.5), at(0.9), at(0.99), l.micros.back());
  if (l.missed > 0) std::printf(", %d without a reading", l.missed);
  std::printf("\n");
}

}  // namespace

int main() {
  auto* log = static_cast<SharedLog*>(
      mmap(nullptr, sizeof(SharedLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (log == MAP_FAILED) return 1;
  new (log) SharedLog{};

  int master = -1;
  int slave = -1;
  winsize size{30, 100, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(master);
    runModeInTerminal(slave, *log);
  }
  close(slave);
  // Takes the mode's screen output so that the terminal never fills up.
  std::thread drain([master] {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  });

  std::printf("Live keying on the real platform, in a pseudo-terminal\n");
  bool started = false;
  for (int waited = 0; waited < 10000 && !started; waited += 10) {
    started = log->waiting.load(std::memory_order_acquire) != 0;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!started) {
    std::printf("  unmeasured: the mode did not start waiting within 10 s\n");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    drain.join();
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // 1. The wait for the first signal, 30 s with no input.
  double cpuBefore = processCpuSeconds(child);
  int64_t wallBefore = nowNs();
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  double cpuAfter = processCpuSeconds(child);
  double wall = double(nowNs() - wallBefore) / 1e9;
  std::printf("  waiting %.1f s for a key: %.3f s CPU, %.2f %% of one core\n", wall,
              cpuAfter - cpuBefore, 100.0 * (cpuAfter - cpuBefore) / wall);

  // 2. Input events at uneven intervals, each stamped just before it is sent.
  struct Event {
    int64_t at;
    bool isKey;
  };
  std::vector<Event> events;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> gapMs(30, 90);
  const std::string_view down = "\x1b[<0;10;10M";  // left mouse button: Morse key button 1
  const std::string_view up = "\x1b[<0;10;10m";
  for (int round = 0; round < kEventRounds; ++round) {
    for (int step = 0; step < 5; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
      bool isKey = step == 4;
      events.push_back({nowNs(), isKey});
      send(master, isKey ? std::string_view("x") : step % 2 == 0 ? down : up);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int64_t endOfEvents = nowNs();
  send(master, "\x1b");
  bool ended = waitForExit(child, 3000);
  if (!ended) {
    kill(child, SIGTERM);
    if (!waitForExit(child, 1000)) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  close(master);
  drain.join();

  int readings = std::min(log->count.load(std::memory_order_acquire), kMaxReadings);
  Latencies buttons;
  Latencies keys;
  for (size_t i = 0; i < events.size(); ++i) {
    int64_t until = i + 1 < events.size() ? events[i + 1].at : endOfEvents;
    const int64_t* first = std::lower_bound(log->readings, log->readings + readings, events[i].at);
    Latencies& kind = events[i].isKey ? keys : buttons;
    if (first == log->readings + readings || *first >= until) {
      ++kind.missed;
    } else {
      kind.micros.push_back(double(*first - events[i].at) / 1000.0);
    }
  }
  std::printf("  delay from an input event to the clock reading after it:\n");
  printLatencies("Morse key (mouse)", buttons);
  printLatencies("keyboard key", keys);
  if (!ended) std::printf("  the mode did not end on Esc; it was stopped\n");
  return 0;
}
