// The device coming back: tones at a steady beat through the real sound
// while the private sound server is stopped and started again; which tones
// are heard after it is back, how soon, and how exact.
//
//   server_restart DIR
//
// DIR is bench/pulse-null-sink's directory; PULSE_SERVER must point at the
// server running there. The monitor is recorded from the new server on.

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_measure.h"
#include "monitor_recorder.h"
#include "machine/sound/sound.h"

using namespace tastenmeister;
using bench::Clock;
using std::chrono::milliseconds;

namespace {

constexpr int kHertz = 900;
constexpr int kToneMs = 60;
constexpr int kBeatMs = 250;
constexpr int kTones = 48;  // 12 s

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: server_restart DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string script = std::string(BENCH_DIR) + "/pulse-null-sink";
  Sound sound;
  if (!sound.waitForDevice(std::chrono::seconds(5))) {
    std::fprintf(stderr, "no sound device\n");
    return 1;
  }
  std::vector<Clock::time_point> starts;
  std::thread player([&] {
    sound.reanchor();
    for (int i = 0; i < kTones; ++i) {
      starts.push_back(sound.advance(0));
      sound.toneOn(kHertz);
      std::this_thread::sleep_until(sound.advance(kToneMs));
      sound.toneOff();
      std::this_thread::sleep_until(sound.advance(kBeatMs - kToneMs));
    }
  });
  std::this_thread::sleep_for(milliseconds(3000));
  const Clock::time_point stopped = Clock::now();
  if (std::system(("'" + script + "' stop '" + dir + "'").c_str()) != 0) return 1;
  std::this_thread::sleep_for(milliseconds(500));
  if (std::system(("'" + script + "' start '" + dir + "' >/dev/null").c_str()) != 0) return 1;
  const Clock::time_point back = Clock::now();
  auto recorder = std::make_unique<bench::Recorder>();
  player.join();
  std::this_thread::sleep_for(milliseconds(500));
  recorder->stop();

  std::vector<float> samples;
  for (int16_t s : recorder->samples()) samples.push_back(s / 32768.0f);
  const std::vector<double> envelope = toneEnvelope(samples, 48000.0 / kHertz);
  const std::vector<MeasuredTone> tones = findTones(envelope, steadyAmplitude(envelope));
  // Tones due from 2 s after the server is back must all be heard.
  int due = 0;
  for (Clock::time_point start : starts) due += start >= back + std::chrono::seconds(2) ? 1 : 0;
  int whole = 0;
  double worst = 0;
  for (const MeasuredTone& tone : tones) {
    const double error = tone.length() - kToneMs * 48.0;
    worst = std::max(worst, std::abs(error));
    whole += std::abs(error) < 0.01 ? 1 : 0;
  }
  std::printf("server stopped %.0f ms after the first tone, back %.0f ms later\n",
              msBetween(starts.front(), stopped), msBetween(stopped, back));
  if (!tones.empty()) {
    const Clock::time_point first = recorder->arrivalOf(static_cast<size_t>(tones.front().start));
    std::printf("first tone heard %.0f ms after the server was back\n", msBetween(back, first));
  }
  std::printf(
      "tones heard after it was back: %zu (due from 2 s on: %d); exact to 0.01 samples: "
      "%d; worst length error %.3f samples\n",
      tones.size(), due, whole, worst);
  const bool ok = static_cast<int>(tones.size()) >= due && whole == static_cast<int>(tones.size());
  std::printf("%s\n", ok ? "back" : "NOT BACK");
  return ok ? 0 : 1;
}
