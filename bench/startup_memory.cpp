// Start-up time, peak memory and libraries loaded: the trainer and, where it
// is installed, cwcp beside it, started in turn in pseudo-terminals.
//
//   startup_memory PROGRAM [runs] [--alone]
//
// Start-up: from just before exec to the last byte of the first screen (the
// output then stays quiet for 300 ms). The libraries mapped are counted
// then, and again after "et" has been typed where letters sound ("Eigene
// Zeichen"; cwcp's keyboard mode) and has sounded; then the program is left
// with its own keys, and the peak resident memory of the whole run comes
// from wait4; what is resident after sounding (RSS, PSS and the program's
// own file) comes from /proc/PID/smaps, with MAPPINGS=1 also mapping by
// mapping beside cwcp's (the last run's). The trainer runs in a fresh temporary directory each
// time, so its settings file starts from the defaults. Run it with PULSE_SERVER set to
// bench/pulse-null-sink's server (bench/startup does); --alone leaves cwcp
// out (no server to play to).

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "pty_subject.h"

using namespace bench;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Reads until the output has been quiet for quietMs; the time of the last byte.
Clock::time_point drainQuiet(int fd, int quietMs, Clock::time_point last) {
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, quietMs) > 0) {
    if (read(fd, buffer, sizeof buffer) <= 0) break;
    last = Clock::now();
  }
  return last;
}

// The shared libraries mapped into pid now; whether SDL is among them.
struct Libraries {
  size_t count = 0;
  bool sdl = false;
};

Libraries librariesOf(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> paths;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) paths.insert(path);
  }
  Libraries libraries{paths.size(), false};
  for (const std::string& path : paths) libraries.sdl |= path.find("libSDL") != std::string::npos;
  return libraries;
}

// Resident memory of pid now, from /proc/PID/smaps: all of it (RSS), its
// proportional share (PSS, each shared page divided among the processes
// mapping it), and what the program's own executable file holds of it.
struct Resident {
  double rssMb = 0;
  double pssMb = 0;
  double binaryMb = 0;
  // RSS in kB by the mapping's file name, or its kind ("[heap]", "anon").
  std::map<std::string, double> kbByMapping;
};

Resident residentOf(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  const std::string binary = std::filesystem::read_symlink(proc + "/exe", error).string();
  std::ifstream smaps(proc + "/smaps");
  Resident resident;
  bool ofBinary = false;
  std::string mapping;
  for (std::string line; std::getline(smaps, line);) {
    const size_t colon = line.find(':');
    // A mapping's first line: "start-end perms offset dev inode path".
    if (colon == std::string::npos || line.find('-') < colon) {
      ofBinary = !binary.empty() && line.size() > binary.size() &&
                 line.compare(line.size() - binary.size(), binary.size(), binary) == 0;
      const size_t name = line.find_first_of("/[", line.find(' '));
      mapping = name == std::string::npos ? "anon" : line.substr(name);
      if (const size_t slash = mapping.rfind('/'); slash != std::string::npos) {
        mapping = mapping.substr(slash + 1);
      }
      if (ofBinary) mapping = "(the program)";
      continue;
    }
    const double mb = std::atof(line.c_str() + colon + 1) / 1024.0;
    if (line.compare(0, colon, "Rss") == 0) {
      resident.rssMb += mb;
      resident.kbByMapping[mapping] += mb * 1024.0;
      if (ofBinary) resident.binaryMb += mb;
    } else if (line.compare(0, colon, "Pss") == 0) {
      resident.pssMb += mb;
    }
  }
  return resident;
}

struct Run {
  double startupMs = 0;
  double peakMb = 0;
  Libraries atStart, afterSound;
  Resident afterSoundResident;
};

Run once(const Subject& subject, const std::string& dir) {
  Run run;
  int master;
  const Clock::time_point start = Clock::now();
  const pid_t child = spawn(subject, dir, master);
  const Clock::time_point drawn = drainQuiet(master, 300, start);
  run.startupMs = ms(drawn - start);
  run.atStart = librariesOf(child);
  for (const std::string& key : subject.toKeying) {
    typeIn(master, key);
    drain(master, 100);
  }
  drain(master, 200);
  typeIn(master, "et");
  drain(master, 1000);
  run.afterSound = librariesOf(child);
  run.afterSoundResident = residentOf(child);
  for (const std::string& key : subject.toLeave) {
    typeIn(master, key);
    drain(master, 500);
  }
  // Whatever it writes on the way out is read, so that it never blocks on a
  // full terminal; one that stays (cwcp keeps its menu) is ended by signal.
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    done = wait4(child, &status, WNOHANG, &usage);
    if (done != 0) break;
    if (i == 20) kill(child, SIGTERM);
    if (i == 60) kill(child, SIGKILL);
    drain(master, 100);
  }
  if (done == 0) done = wait4(child, &status, 0, &usage);
  close(master);
  run.peakMb = double(usage.ru_maxrss) / 1024.0;
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void summary(const std::string& name, const std::vector<Run>& runs) {
  std::vector<double> startups, peaks, rss, pss, binary;
  size_t librariesAtStart = 0, librariesAfter = 0;
  bool sdlAtStart = false, sdlAfter = false;
  for (const Run& run : runs) {
    startups.push_back(run.startupMs);
    peaks.push_back(run.peakMb);
    rss.push_back(run.afterSoundResident.rssMb);
    pss.push_back(run.afterSoundResident.pssMb);
    binary.push_back(run.afterSoundResident.binaryMb);
    librariesAtStart = std::max(librariesAtStart, run.atStart.count);
    librariesAfter = std::max(librariesAfter, run.afterSound.count);
    sdlAtStart |= run.atStart.sdl;
    sdlAfter |= run.afterSound.sdl;
  }
  std::printf("%s (%zu runs):\n", name.c_str(), runs.size());
  std::printf("  start-up to first screen drawn: min %.1f ms, median %.1f ms, max %.1f ms\n",
              *std::min_element(startups.begin(), startups.end()), median(startups),
              *std::max_element(startups.begin(), startups.end()));
  std::printf("  peak resident memory: min %.1f MB, median %.1f MB, max %.1f MB\n",
              *std::min_element(peaks.begin(), peaks.end()), median(peaks),
              *std::max_element(peaks.begin(), peaks.end()));
  std::printf(
      "  resident after sounding (median): RSS %.2f MB, PSS %.2f MB, of it the program's "
      "own file %.2f MB\n",
      median(rss), median(pss), median(binary));
  std::printf("  shared libraries mapped: %zu at the first screen%s, %zu after sounding%s\n",
              librariesAtStart, sdlAtStart ? " (SDL among them)" : "", librariesAfter,
              sdlAfter ? " (SDL among them)" : "");
}

// RSS after sounding, mapping by mapping, where the two differ by 8 kB or more.
void printMappings(const Resident& ours, const Resident& theirs) {
  std::map<std::string, std::pair<double, double>> both;
  for (const auto& [name, kb] : ours.kbByMapping) both[name].first = kb;
  for (const auto& [name, kb] : theirs.kbByMapping) both[name].second = kb;
  std::printf("  RSS after sounding by mapping (kB): trainer, cwcp, difference\n");
  for (const auto& [name, kb] : both) {
    if (std::abs(kb.first - kb.second) < 8) continue;
    std::printf("    %-40s %7.0f %7.0f %+7.0f\n", name.c_str(), kb.first, kb.second,
                kb.first - kb.second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_memory PROGRAM [runs] [--alone]\n");
    return 2;
  }
  const std::string program = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const bool alone = argc > 3 && std::string(argv[3]) == "--alone";
  const bool withPeer = !alone && peerInstalled();
  std::vector<Run> ours, theirs;
  for (int run = 0; run < runs; ++run) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tasten-start-" + std::to_string(getpid()) + "-" + std::to_string(run));
    std::filesystem::create_directories(dir);
    // The trainer as it starts the first time: no settings file.
    Subject subject = trainer(program, dir.string());
    std::filesystem::remove(dir / "morsinit.txt");
    ours.push_back(once(subject, dir.string()));
    if (withPeer) theirs.push_back(once(peer(), dir.string()));
    std::filesystem::remove_all(dir);
  }
  summary("trainer", ours);
  if (withPeer) {
    summary("cwcp, started in turn with it", theirs);
    std::vector<double> a, b;
    for (const Run& run : ours) a.push_back(run.startupMs);
    for (const Run& run : theirs) b.push_back(run.startupMs);
    std::vector<double> p, q;
    for (const Run& run : ours) p.push_back(run.peakMb);
    for (const Run& run : theirs) q.push_back(run.peakMb);
    std::printf("ratio trainer/cwcp: start-up median %.2f, peak memory median %.2f\n",
                median(a) / median(b), median(p) / median(q));
    if (const char* mappings = std::getenv("MAPPINGS"); mappings != nullptr && *mappings == '1') {
      printMappings(ours.back().afterSoundResident, theirs.back().afterSoundResident);
    }
  } else if (!alone) {
    std::printf("cwcp is not installed, no peer measured\n");
  }
  return 0;
}
