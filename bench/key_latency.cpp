// Key-to-tone latency.
//
//   key_latency sound [ahead ms [device ms]]
//       The sound's own part: from the moment the program, having waited for
//       a key, switches a tone on, to the first write holding the tone, and
//       to the monitor.
//   key_latency terminal PROGRAM
//       The whole way through the trainer in a pseudo-terminal: from writing
//       a key's byte to the terminal to the tone's first sample at the null
//       sink's monitor ("heard"); then cwcp the same way, if installed.
//   key_latency after-idle PROGRAM
//       The same with each key after the second of silence that pauses the
//       stream.
// Between the trainer and cwcp the floor (floor_client.cpp, built beside
// this program) is measured the same way.
//
// Both record the monitor with parec (1 ms blocks) and time each tone two
// ways: on the sink's own clock through reference clicks
// (reference_clicks.h), and from when the recorder's blocks arrived, the
// offset fitted over the blocks just before the tone. Each figure comes
// from both, with their difference key by key.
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
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "machine/sound/sound.h"
#include "monitor_recorder.h"
#include "pty_subject.h"
#include "reference_clicks.h"

using namespace tastenmeister;
using namespace bench;
using std::chrono::milliseconds;

namespace {

constexpr int kRate = 48000;
// Keys per subject (TRIALS, 60 unless given).
int trials() {
  const char* value = std::getenv("TRIALS");
  return value != nullptr && *value != 0 ? std::atoi(value) : 60;
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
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

// The delay of each key by both methods; NaN where a method found no tone.
struct Delays {
  std::vector<double> clicks;      // on the sink's clock through the clicks around it
  std::vector<double> arrival;     // from the blocks' arrival just before the tone
  std::vector<double> fromClickS;  // the tone's distance from the click that timed it
  double sinkLatencyMs = 0;
};

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Pairs each key time with the first tone onset after it, once for each way
// of mapping the recording to the system clock. The clicks: the k-th click in
// the recording is the k-th one played, and each onset is placed between the
// two clicks around it. The arrivals: the offset fitted over the blocks of
// the last 200 ms before the onset, and the sink's latency after it.
Delays delays(const std::vector<Clock::time_point>& keys, const Recorder& recorder,
              const ReferenceClicks& clicks) {
  const std::vector<Onset> found = findOnsets(recorder.samples(), kRate);
  const std::vector<Clock::time_point> heard = clicks.heardAt();
  std::vector<std::pair<size_t, Clock::time_point>> references;
  std::vector<size_t> tones;
  for (const Onset& onset : found) {
    if (!onset.click) {
      tones.push_back(onset.sample);
    } else if (references.size() < heard.size()) {
      references.emplace_back(onset.sample, heard[references.size()]);
    }
  }
  // A tone heard whole rises from digital silence on its edge: its first
  // sample that is not 0 is at most where a 2 ms raised-cosine edge (the
  // shortest a key's tone has here) stands 1.5 samples in, 8 counts at this
  // amplitude. One that lost its first samples starts higher: a step. (Its
  // first four samples may reach some 40 counts on a whole 2 ms edge,
  // depending on the carrier's phase.)
  const std::vector<int16_t>& recorded = recorder.samples();
  int stepped = 0;
  int largestStep = 0;
  std::string which;
  for (size_t i = 0; i < tones.size(); ++i) {
    size_t first = tones[i];
    while (first > 0 && recorded[first - 1] != 0) --first;
    const int step = std::abs(int{recorded[first]});
    largestStep = std::max(largestStep, step);
    if (step > 12) {
      ++stepped;
      which += " " + std::to_string(i + 1);
    }
  }
  std::printf(
      "tones starting with a step (first sample above 12 counts): %d of %zu; largest %d%s%s\n",
      stepped, tones.size(), largestStep, which.empty() ? "" : "; tones", which.c_str());
  if (references.size() != heard.size() || references.empty()) {
    std::printf("clicks: %zu played, %zu found in the recording: no figures\n", heard.size(),
                references.size());
    return {};
  }
  // The sink's clock against the system clock, from the first and the last click.
  const double spanS =
      std::chrono::duration<double>(references.back().second - references.front().second).count();
  if (spanS > 1) {
    const double samples = double(references.back().first - references.front().first);
    std::printf("sink clock against the system clock: %+.0f ppm over %.0f s\n",
                (samples / spanS / kRate - 1) * 1e6, spanS);
  }
  // Between two clicks the sink's rate comes from the pair of them, so the
  // sink's drift does not enter; outside them the nearest click at the
  // nominal rate.
  auto byClick = [&](size_t sample) -> std::optional<Clock::time_point> {
    auto after = std::upper_bound(references.begin(), references.end(), sample,
                                  [](size_t s, const auto& r) { return s < r.first; });
    if (after != references.begin() && after != references.end()) {
      const auto& before = *std::prev(after);
      const double share = double(sample - before.first) / double(after->first - before.first);
      return before.second +
             std::chrono::duration_cast<Clock::duration>((after->second - before.second) * share);
    }
    const auto& nearest = after == references.end() ? references.back() : references.front();
    return nearest.second +
           tastenmeister::fromMs((double(sample) - double(nearest.first)) * 1000.0 / kRate);
  };
  // The monitor has a sample as soon as the sink renders it, which is the
  // sink's reported latency before it is heard.
  const Clock::duration rendered = tastenmeister::fromMs(clicks.sinkLatencyMs());
  auto byArrival = [&](size_t sample) -> std::optional<Clock::time_point> {
    const std::optional<Clock::time_point> zero = recorder.zeroBefore(sample, kRate / 5);
    if (!zero) return std::nullopt;
    return *zero + tastenmeister::fromMs(double(sample) * 1000.0 / kRate) + rendered;
  };
  auto pair = [&](auto timeOf) {
    std::vector<double> result;
    size_t next = 0;
    for (Clock::time_point key : keys) {
      for (;;) {
        if (next == tones.size()) break;
        const std::optional<Clock::time_point> at = timeOf(tones[next]);
        if (at && *at >= key) break;
        ++next;
      }
      result.push_back(next < tones.size() ? ms(*timeOf(tones[next]) - key) : kNone);
    }
    return result;
  };
  Delays result{pair(byClick), pair(byArrival), {}, clicks.sinkLatencyMs()};
  size_t next = 0;
  for (Clock::time_point key : keys) {
    while (next < tones.size() && *byClick(tones[next]) < key) ++next;
    if (next == tones.size()) break;
    const size_t sample = tones[next];
    auto nearest = std::min_element(references.begin(), references.end(), [&](auto& a, auto& b) {
      return std::llabs(int64_t(a.first) - int64_t(sample)) <
             std::llabs(int64_t(b.first) - int64_t(sample));
    });
    result.fromClickS.push_back((double(sample) - double(nearest->first)) / kRate);
  }
  return result;
}

std::vector<double> present(const std::vector<double>& values) {
  std::vector<double> result;
  std::copy_if(values.begin(), values.end(), std::back_inserter(result),
               [](double v) { return !std::isnan(v); });
  return result;
}

double quantile(std::vector<double> values, int percent) {
  if (values.empty()) return kNone;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * size_t(percent) / 100)];
}

// Both methods' figures side by side and their difference key by key.
void reportBoth(const std::string& what, const Delays& found) {
  report((what + ", through the clicks").c_str(), present(found.clicks));
  report((what + ", from the block arrivals").c_str(), present(found.arrival));
  std::vector<double> difference;
  double worst = 0;
  // The difference as a constant plus a drift over the distance from the
  // click: where it splits so, the click's mapping is off by the sink's drift.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < found.clicks.size(); ++i) {
    const double d = found.arrival[i] - found.clicks[i];
    if (std::isnan(d)) continue;
    difference.push_back(d);
    worst = std::max(worst, std::abs(d));
    if (i < found.fromClickS.size()) {
      const double x = found.fromClickS[i];
      n += 1, sx += x, sy += d, sxx += x * x, sxy += x * d;
    }
  }
  if (n > 2 && n * sxx - sx * sx > 0) {
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double constant = (sy - slope * sx) / n;
    double residual = 0;
    for (size_t i = 0; i < found.clicks.size() && i < found.fromClickS.size(); ++i) {
      const double d = found.arrival[i] - found.clicks[i];
      if (!std::isnan(d)) {
        residual = std::max(residual, std::abs(d - constant - slope * found.fromClickS[i]));
      }
    }
    std::printf(
        "%s: difference = %+.2f ms %+.0f ppm of the distance from the click "
        "(within %.2f ms); the sink reports %.2f ms latency\n",
        what.c_str(), constant, slope * 1000, residual, found.sinkLatencyMs);
  }
  const std::vector<double> clicks = present(found.clicks);
  const std::vector<double> arrival = present(found.arrival);
  std::printf(
      "%s: median %.2f ms and %.2f ms, 95%% %.2f ms and %.2f ms (clicks, arrivals); "
      "arrivals minus clicks over %zu keys: median %+.2f ms, max |difference| %.2f ms%s\n",
      what.c_str(), quantile(clicks, 50), quantile(arrival, 50), quantile(clicks, 95),
      quantile(arrival, 95), difference.size(), quantile(difference, 50), worst,
      difference.empty() || worst > 1.0 ? ": NOT within 1 ms" : ": within 1 ms");
}

int measureSound(int aheadMs, int deviceMs) {
  SoundOptions options;
  if (aheadMs > 0) options.aheadMs = aheadMs;
  if (deviceMs >= 0) options.deviceLatencyMs = deviceMs;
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
  Recorder recorder(1);
  ReferenceClicks clicks;
  Sound sound(options);
  const std::optional<SoundDevice> device = sound.waitForDevice(std::chrono::seconds(5));
  if (!device) {
    std::fprintf(stderr, "no sound device\n");
    return 1;
  }
  std::printf("device: %s, %d ms written ahead, device %d ms ahead\n", device->driver.c_str(),
              options.aheadMs, options.deviceLatencyMs);
  // Past the sound server's first burst, as a user is when typing.
  std::this_thread::sleep_for(milliseconds(1500));
  std::mt19937 random(1);
  std::vector<Clock::time_point> keys;
  for (int i = 0; i < trials(); ++i) {
    // Waiting for a key that has not come yet, as readKey does; a click
    // meanwhile.
    std::this_thread::sleep_for(milliseconds(75 + random() % 125));
    clicks.click();
    std::this_thread::sleep_for(milliseconds(150));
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
  reportBoth("tone on to heard at the monitor", delays(keys, recorder, clicks));
  return 0;
}

// The measuring clients' own blocks: the recorder's latency (RECORDER_MS,
// 1 ms unless given) and how far ahead the clicks are written
// (CLICKS_AHEAD_MS, 40 ms): the sink works in blocks no longer than the
// shortest a client asks for.
int fromEnvironment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

// Keys come every 0.6 to 0.9 s, or with pauseMs more between them.
Delays measureTerminal(const Subject& subject, const std::string& dir, int pauseMs = 0) {
  Recorder recorder(fromEnvironment("RECORDER_MS", 1));
  ReferenceClicks clicks(fromEnvironment("CLICKS_AHEAD_MS", 40));
  int master;
  const pid_t child = spawn(subject, dir, master);
  drain(master, 1000);
  for (const std::string& key : subject.toKeying) {
    if (!typeIn(master, key)) return {};
    drain(master, 100);
  }
  drain(master, 500);
  std::mt19937 random(1);
  std::vector<Clock::time_point> keys;
  for (int i = 0; i < trials(); ++i) {
    // A click halfway, when the letter before has long sounded.
    const int waitMs = static_cast<int>(600 + random() % 300) + pauseMs;
    drain(master, waitMs / 2);
    clicks.click();
    drain(master, waitMs - waitMs / 2);
    keys.push_back(Clock::now());
    if (!typeIn(master, "e")) return {};
  }
  drain(master, 1500);
  leave(subject, master, child);
  recorder.stop();
  Delays found = delays(keys, recorder, clicks);
  // The arrivals of blocks longer than a ms say too little.
  if (fromEnvironment("RECORDER_MS", 1) > 1) found.arrival.assign(found.arrival.size(), kNone);
  reportBoth(subject.name + ": key byte written to its first sample at the monitor", found);
  return found;
}

double median(const std::vector<double>& values) {
  const double m = quantile(present(values), 50);
  return std::isnan(m) ? 0.0 : m;
}

// The floor client built beside this program.
std::string floorProgram() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "floor_client";
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "floor_client";
}

// The trainer, the floor and, where it is installed, cwcp, one after the
// other on the same server; pauseMs more between the keys after a silence.
int measureTerminals(const char* program, int pauseMs) {
  char dir[] = "/tmp/tasten-latency-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  std::vector<std::pair<std::string, Delays>> found;
  found.emplace_back("trainer", measureTerminal(trainer(program, dir), dir, pauseMs));
  std::remove((std::string(dir) + "/morsinit.txt").c_str());
  // TRAINER_ONLY=1 leaves the floor and cwcp out, for a quick look.
  if (fromEnvironment("TRAINER_ONLY", 0) == 0) {
    found.emplace_back("floor",
                       measureTerminal(floorClient(floorProgram(), pauseMs > 0), dir, pauseMs));
    if (peerInstalled()) {
      found.emplace_back("cwcp", measureTerminal(peer(), dir, pauseMs));
    } else {
      std::printf("cwcp is not installed (bench/install-deps installs it): no peer measured\n");
    }
  }
  std::printf("\n");
  for (const auto& [name, delays] : found) reportBoth(name, delays);
  for (const char* method : {"clicks", "arrivals"}) {
    const bool byClicks = std::string(method) == "clicks";
    const auto of = [&](size_t i) {
      return median(byClicks ? found[i].second.clicks : found[i].second.arrival);
    };
    std::printf("median (%s):", method);
    for (size_t i = 0; i < found.size(); ++i) {
      std::printf(" %s %.2f ms%s", found[i].first.c_str(), of(i), i + 1 < found.size() ? "," : "");
    }
    for (size_t i = 1; i < found.size(); ++i) {
      if (of(0) > 0 && of(i) > 0) {
        std::printf("; trainer/%s %.2f", found[i].first.c_str(), of(0) / of(i));
      }
    }
    std::printf("\n");
  }
  rmdir(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc >= 2 && std::string(argv[1]) == "sound") {
    return measureSound(argc > 2 ? std::atoi(argv[2]) : 0, argc > 3 ? std::atoi(argv[3]) : -1);
  }
  if (argc >= 3 && std::string(argv[1]) == "terminal") return measureTerminals(argv[2], 0);
  // Each key after more than the second of silence that pauses the stream.
  if (argc >= 3 && std::string(argv[1]) == "after-idle") return measureTerminals(argv[2], 1000);
  std::fprintf(
      stderr,
      "usage: key_latency sound [ahead ms [device ms]] | terminal PROGRAM | after-idle PROGRAM\n");
  return 2;
}
