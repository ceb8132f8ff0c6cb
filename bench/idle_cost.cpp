// What waiting costs: the share of one core that the trainer and the sound
// server it feeds use together over some seconds (30 unless given) in each
// state where nothing sounds and it waits for the user; cwcp the same way
// where it is installed.
//
//   idle_cost PROGRAM SERVER_PIDS [seconds]
//
// Needs PULSE_SERVER pointing at bench/null-sink's server; SERVER_PIDS are
// its processes, separated by commas (PulseAudio has one, PipeWire three).
// Nothing records the monitor meanwhile. Beside the waiting states, the
// typing mode with a letter every 0.8 s: the stream open, silent between
// the letters.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "pty_subject.h"

using namespace bench;

namespace {

int seconds = 30;

double cpuSeconds(pid_t pid) {
  clockid_t clock;
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0.0;
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double cpuSeconds(const std::vector<pid_t>& pids) {
  double sum = 0;
  for (pid_t pid : pids) sum += cpuSeconds(pid);
  return sum;
}

double wallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A state reached by typing keys (each followed by its wait in ms).
struct State {
  std::string name;
  std::vector<std::pair<std::string, int>> keys;
  // While measuring, an "e" this often (0: none): the stream stays open
  // between the letters, silent most of the time.
  int letterEveryMs = 0;
};

// The trainer's form rows: 10 "Eigene Zeichen", 11 "Empfangen", 13
// "Echtzeitmorsen". Each state starts from the form; a click sounds on the
// way, so the sound has been in use just before.
std::vector<State> trainerStates() {
  auto down = [](int rows) {
    return std::vector<std::pair<std::string, int>>(static_cast<size_t>(rows), {"\x1b[B", 100});
  };
  std::vector<State> states;
  states.push_back({"form, after a key", down(1)});
  State typing{"typing mode, waiting for a key", down(10)};
  typing.keys.push_back({"\r", 500});
  typing.keys.push_back({"e", 500});
  states.push_back(typing);
  State typingOn = typing;
  typingOn.name = "typing mode, a letter every 0.8 s";
  typingOn.letterEveryMs = 800;
  states.push_back(typingOn);
  State receiving{"receiving, waiting for the answer", down(11)};
  receiving.keys.push_back({"\r", 1500});
  states.push_back(receiving);
  State live{"live keying, waiting for the key", down(13)};
  live.keys.push_back({"\r", 500});
  states.push_back(live);
  return states;
}

std::vector<State> peerStates() {
  std::vector<State> states;
  states.push_back({"menu", {{"\x1bOB", 100}}});
  State keyboard{"keyboard mode, waiting for a key", {}};
  for (int i = 0; i < 17; ++i) keyboard.keys.push_back({"\x1bOB", 100});
  keyboard.keys.push_back({"\r", 500});
  keyboard.keys.push_back({"e", 500});
  states.push_back(keyboard);
  State keyboardOn = keyboard;
  keyboardOn.name = "keyboard mode, a letter every 0.8 s";
  keyboardOn.letterEveryMs = 800;
  states.push_back(keyboardOn);
  return states;
}

// The share of a core over the measuring time, for the subject and the server.
struct Cost {
  double program = 0;
  double server = 0;
  double both() const { return program + server; }
};

Cost measure(const Subject& subject, const State& state, const std::string& dir,
             const std::vector<pid_t>& server) {
  int master;
  const pid_t child = spawn(subject, dir, master);
  drain(master, 1500);
  for (const auto& [bytes, waitMs] : state.keys) {
    if (!typeIn(master, bytes)) break;
    drain(master, waitMs);
  }
  // The state entered: a moment for the last key's sound to end.
  drain(master, 500);
  const double program0 = cpuSeconds(child), server0 = cpuSeconds(server), wall0 = wallSeconds();
  if (state.letterEveryMs > 0) {
    for (int ms = 0; ms < seconds * 1000; ms += state.letterEveryMs) {
      if (!typeIn(master, "e")) break;
      drain(master, state.letterEveryMs);
    }
  } else {
    drain(master, seconds * 1000);
  }
  const double wall = wallSeconds() - wall0;
  Cost cost{100 * (cpuSeconds(child) - program0) / wall,
            100 * (cpuSeconds(server) - server0) / wall};
  leave(subject, master, child);
  std::printf("  %-36s program %.3f %%, server %.3f %%, together %.3f %% of a core\n",
              state.name.c_str(), cost.program, cost.server, cost.both());
  return cost;
}

double worst(const Subject& subject, const std::vector<State>& states, const std::string& dir,
             const std::vector<pid_t>& server) {
  std::printf("%s, %d s in each state:\n", subject.name.c_str(), seconds);
  double most = 0;
  for (const State& state : states)
    most = std::max(most, measure(subject, state, dir, server).both());
  return most;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 3) {
    std::fprintf(stderr, "usage: idle_cost PROGRAM SERVER_PIDS [seconds]\n");
    return 2;
  }
  if (argc > 3) seconds = std::max(1, std::atoi(argv[3]));
  std::vector<pid_t> server;
  std::istringstream pids(argv[2]);
  for (std::string pid; std::getline(pids, pid, ',');) {
    server.push_back(static_cast<pid_t>(std::atoi(pid.c_str())));
  }
  char dir[] = "/tmp/tasten-idle-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const double ours = worst(trainer(argv[1], dir), trainerStates(), dir, server);
  std::remove((std::string(dir) + "/morsinit.txt").c_str());
  if (peerInstalled()) {
    const double theirs = worst(peer(), peerStates(), dir, server);
    std::printf("worst state: trainer %.3f %%, cwcp %.3f %%; ratio trainer/cwcp %.2f\n", ours,
                theirs, theirs > 0 ? ours / theirs : 0.0);
  } else {
    std::printf("worst state: trainer %.3f %%; cwcp is not installed, no peer measured\n", ours);
  }
  rmdir(dir);
  return 0;
}
