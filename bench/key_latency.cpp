// Key-to-tone latency.
//
//   key_latency sound [buffer frames [PulseAudio latency ms]]
//       The sound's own part: from the moment the program, having waited for
//       a key, switches a tone on, to the moment the buffer holding the
//       tone's first sample leaves the program for the sound server.
//   key_latency terminal PROGRAM
//       The whole way through the trainer in a pseudo-terminal: from writing
//       a key's byte to the terminal to the tone reaching the null sink's
//       monitor ("heard").
//
// Both record the monitor with parec, so "heard" is measured the same way in
// both; the difference between the two ways is the device's own latency.
// Needs PULSE_SERVER pointing at bench/pulse-null-sink's server.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "monitor_recorder.h"
#include "platform/real/sound.h"

using namespace tastenmeister;
using bench::Clock;
using bench::Recorder;
using std::chrono::milliseconds;

namespace {

constexpr int kRate = 48000;
constexpr int kTrials = 60;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Onsets in the recording: the first sample above a small threshold after
// at least 50 ms of quiet.
std::vector<size_t> onsets(const std::vector<int16_t>& samples) {
  std::vector<size_t> found;
  size_t quiet = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 30) {
      if (quiet > kRate / 20) found.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return found;
}

void report(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%s: no values\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("%s: n %zu, min %.2f ms, median %.2f ms, 95%% %.2f ms, max %.2f ms\n", what,
              values.size(), values.front(), values[values.size() / 2],
              values[values.size() * 95 / 100], values.back());
}

// Pairs each key time with the first onset after it.
std::vector<double> delays(const std::vector<Clock::time_point>& keys, const Recorder& recorder) {
  std::vector<double> result;
  const std::vector<size_t> found = onsets(recorder.samples());
  size_t next = 0;
  for (Clock::time_point key : keys) {
    while (next < found.size() && recorder.timeOf(found[next]) < key) ++next;
    if (next < found.size()) result.push_back(ms(recorder.timeOf(found[next]) - key));
  }
  return result;
}

int measureSound(int frames, int pulseLatencyMs) {
  SoundOptions options;
  if (frames > 0) options.bufferFrames = frames;
  if (pulseLatencyMs >= 0) options.pulseLatencyMs = pulseLatencyMs;
  std::mutex lock;
  Clock::time_point armedAt{};
  std::vector<double> leaving;
  options.onBuffer = [&](const float* samples, int count, Clock::time_point) {
    std::lock_guard<std::mutex> guard(lock);
    if (armedAt == Clock::time_point{}) return;
    if (std::none_of(samples, samples + count, [](float s) { return s != 0.0f; })) return;
    leaving.push_back(ms(Clock::now() - armedAt));
    armedAt = {};
  };
  Recorder recorder;
  Sound sound(options);
  const std::optional<SoundDevice> device = sound.waitForDevice(std::chrono::seconds(5));
  if (!device) {
    std::fprintf(stderr, "no sound device\n");
    return 1;
  }
  std::printf("device: %s, %d frames per buffer (%.2f ms)\n", device->driver.c_str(),
              device->bufferFrames, 1000.0 * device->bufferFrames / device->sampleRate);
  // Past the sound server's first burst, as a user is when typing.
  std::this_thread::sleep_for(milliseconds(1500));
  std::mt19937 random(1);
  std::vector<Clock::time_point> keys;
  for (int i = 0; i < kTrials; ++i) {
    // Waiting for a key that has not come yet, as readKey does.
    std::this_thread::sleep_for(milliseconds(150 + random() % 250));
    {
      std::lock_guard<std::mutex> guard(lock);
      armedAt = Clock::now();
      keys.push_back(armedAt);
    }
    sound.reanchor();
    sound.toneOn(1500);
    std::this_thread::sleep_until(sound.advance(20));
    sound.toneOff();
    sound.advance(0);
  }
  std::this_thread::sleep_for(milliseconds(300));
  recorder.stop();
  report("tone on to first sample leaving the program", leaving);
  report("tone on to heard at the monitor", delays(keys, recorder));
  return 0;
}

// Reads what the program writes until it has been quiet for quietMs.
void drain(int fd, int quietMs) {
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMs) > 0) {
    if (read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

int measureTerminal(const char* program) {
  // Speed 96 (1 ms per step): an "e" is over in 215 ms, before the next key.
  char dir[] = "/tmp/tasten-latency-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string settings = std::string(dir) + "/morsinit.txt";
  if (FILE* f = std::fopen(settings.c_str(), "wb")) {
    std::fputs("C:\\\r\n96\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n1500\r\n", f);
    std::fclose(f);
  }
  const std::string absolute = program[0] == '/' ? program : std::string(getcwd(nullptr, 0)) + "/" + program;
  Recorder recorder;
  int master;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(dir) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    execl(absolute.c_str(), absolute.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  drain(master, 1000);
  // "Eigene Zeichen" is the first command row: ten rows down from the top.
  for (int i = 0; i < 10; ++i) {
    if (write(master, "\x1b[B", 3) != 3) return 1;
    drain(master, 100);
  }
  if (write(master, "\r", 1) != 1) return 1;
  drain(master, 500);
  std::mt19937 random(1);
  std::vector<Clock::time_point> keys;
  for (int i = 0; i < kTrials; ++i) {
    drain(master, static_cast<int>(600 + random() % 300));
    keys.push_back(Clock::now());
    if (write(master, "e", 1) != 1) return 1;
  }
  drain(master, 1500);
  if (write(master, "\x1b", 1) != 1) return 1;
  drain(master, 300);
  if (write(master, "\x1b", 1) != 1) return 1;
  drain(master, 300);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  recorder.stop();
  std::remove(settings.c_str());
  rmdir(dir);
  report("key byte written to heard at the monitor", delays(keys, recorder));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "sound") {
    return measureSound(argc > 2 ? std::atoi(argv[2]) : 0, argc > 3 ? std::atoi(argv[3]) : -1);
  }
  if (argc >= 3 && std::string(argv[1]) == "terminal") return measureTerminal(argv[2]);
  std::fprintf(stderr, "usage: key_latency sound [frames [pulse ms]] | terminal PROGRAM\n");
  return 2;
}
