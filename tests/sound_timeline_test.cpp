#include "platform/real/audio_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "audio_measure.h"

namespace tastenmeister {
namespace {

using std::chrono::milliseconds;
constexpr int kRate = 48000;
constexpr double kSamplesPerMs = kRate / 1000.0;

// What the program does to the sound, in the order the platform calls it.
struct Step {
  enum Kind { On, Off, Wait, KeyWait, Late } kind;
  int value = 0;  // On: hertz; Wait: ms; KeyWait: ms until the key comes; Late: ms
};
Step on(int hertz) {
  return {Step::On, hertz};
}
Step off() {
  return {Step::Off, 0};
}
Step wait(int ms) {
  return {Step::Wait, ms};
}
Step keyWait(int ms) {
  return {Step::KeyWait, ms};
}
// The program thread wakes this much late for the next switching.
Step late(int ms) {
  return {Step::Late, ms};
}

// A sound device pulling buffers at its own pace.
struct Device {
  int frames = 256;
  double ppm = 0.0;       // how much faster than the system clock it runs
  double jitterMs = 0.0;  // each request comes up to this much late
};

struct Interval {
  double start;  // ms on the program's timeline
  double end;
};

struct Playback {
  std::vector<float> samples;
  std::vector<Interval> expected;  // what a listener should hear, in ms
  std::vector<AudioClock::time_point> requests;
  std::vector<AudioClock::time_point> keys;
};

// Runs the steps as a program that wakes exactly at the end of each wait,
// and lets the device ask for buffers at its own times.
Playback play(const std::vector<Step>& steps, Device device) {
  struct News {
    AudioClock::time_point arrives;
    bool hasStamp;
    ToneStamp stamp;
    AudioClock::time_point horizon;
  };
  const AudioClock::time_point start = AudioClock::time_point{} + std::chrono::seconds(1);
  AudioClock::time_point logical = start + milliseconds(20);
  std::vector<News> news;
  Playback result;
  bool sounding = false;
  auto msOf = [&](AudioClock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - start).count();
  };
  // Switching on again at the instant a tone ended continues it; a tone
  // of no length is not heard.
  auto heard = [&](bool nowSounding) {
    const double at = msOf(logical);
    if (nowSounding && !sounding) {
      if (!result.expected.empty() && result.expected.back().end == at) {
        result.expected.back().end = -1;
      } else {
        result.expected.push_back({at, -1});
      }
    } else if (!nowSounding && sounding) {
      result.expected.back().end = at;
      if (result.expected.back().start == at) result.expected.pop_back();
    }
    sounding = nowSounding;
  };
  milliseconds lateBy{0};
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Late:
        lateBy = milliseconds(step.value);
        break;
      case Step::On:
      case Step::Off: {
        const int stampHertz = step.kind == Step::On ? step.value : 0;
        news.push_back({logical + lateBy, true, {logical, stampHertz}, logical});
        lateBy = milliseconds(0);
        heard(ToneSynth::audible(stampHertz, kRate));
        break;
      }
      case Step::Wait:
        news.push_back({logical, false, {}, logical + milliseconds(step.value)});
        logical += milliseconds(step.value);
        break;
      case Step::KeyWait:
        logical += milliseconds(step.value);
        news.push_back({logical, false, {}, logical});
        result.keys.push_back(logical);
        break;
    }
  }
  if (sounding) ADD_FAILURE() << "the steps leave a tone on";

  AudioTimeline timeline(kRate, device.frames);
  TimelineNews inbox;
  size_t delivered = 0;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(0.0, device.jitterMs);
  const double periodMs = 1000.0 * device.frames / kRate / (1.0 + device.ppm * 1e-6);
  std::vector<float> buffer(static_cast<size_t>(device.frames));
  for (int k = 0;; ++k) {
    const auto now =
        start + std::chrono::duration_cast<AudioClock::duration>(
                    std::chrono::duration<double, std::milli>(k * periodMs + jitter(random)));
    if (now > logical + milliseconds(100)) break;
    while (delivered < news.size() && news[delivered].arrives <= now) {
      if (news[delivered].hasStamp) inbox.stamps.push_back(news[delivered].stamp);
      inbox.horizon = news[delivered].horizon;
      ++delivered;
    }
    timeline.take(inbox);
    timeline.fill(buffer.data(), device.frames, now);
    result.requests.push_back(now);
    result.samples.insert(result.samples.end(), buffer.begin(), buffer.end());
  }
  return result;
}

std::vector<MeasuredTone> measure(const Playback& playback, int hertz) {
  const std::vector<double> envelope = toneEnvelope(playback.samples, double(kRate) / hertz);
  return findTones(envelope, 0.5);
}

// Dots, dashes and gaps at 900 Hz, element by element as letters are sounded.
std::vector<Step> morse(const std::string& codes, int unitMs) {
  std::vector<Step> steps;
  for (char c : codes) {
    if (c == '.' || c == '-') {
      steps.insert(steps.end(), {on(900), wait(c == '.' ? unitMs : 3 * unitMs), off()});
    }
    steps.push_back(wait(c == ' ' ? 3 * unitMs : unitMs));
  }
  return steps;
}

struct Case {
  std::string name;
  std::vector<Step> steps;
  Device device;
  int hertz = 900;
  double silenceToleranceMs = 0.0;  // 0: silences exact as well
};

// Each tone switched on 3 ms after its instant: with 64-frame buffers the
// device has already passed the start of its edge.
std::vector<Step> lateStarts() {
  std::vector<Step> steps;
  for (int i = 0; i < 8; ++i) {
    steps.insert(steps.end(), {late(3), on(900), wait(40), off(), wait(40 + i)});
  }
  return steps;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class TimelineCase : public testing::TestWithParam<Case> {};

TEST_P(TimelineCase, EveryToneLastsItsLengthToTheSample) {
  const Case& c = GetParam();
  const Playback playback = play(c.steps, c.device);
  const std::vector<MeasuredTone> tones = measure(playback, c.hertz);
  ASSERT_EQ(playback.expected.size(), tones.size());
  for (size_t i = 0; i < tones.size(); ++i) {
    const Interval& want = playback.expected[i];
    EXPECT_NEAR((want.end - want.start) * kSamplesPerMs, tones[i].length(), 0.05) << "tone " << i;
    if (i == 0) continue;
    const double silence = (want.start - playback.expected[i - 1].end) * kSamplesPerMs;
    const double measured = tones[i].start - tones[i - 1].end;
    EXPECT_NEAR(silence, measured, std::max(0.05, c.silenceToleranceMs * kSamplesPerMs))
        << "silence before tone " << i;
  }
}

std::vector<Step> repeat(const std::vector<Step>& steps, int times) {
  std::vector<Step> all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), steps.begin(), steps.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TimelineCase,
    testing::Values(
        Case{"ShortAndLongElements",
             {on(2000), wait(1),   off(), wait(1),   on(2000), wait(2),    off(), wait(3),
              on(2000), wait(7),   off(), wait(5),   on(2000), wait(40),   off(), wait(40),
              on(2000), wait(455), off(), wait(390), on(2000), wait(2000), off(), wait(10)},
             {},
             2000},
        Case{"FastJitteryDevice", morse(".-. ..- ...-- -.--.", 13), {256, 1300.0, 1.5}, 900, 3.0},
        Case{"SlowDeviceBigBuffers", morse("-... --.. ..--..", 20), {1024, -1300.0, 0.5}, 900, 3.0},
        Case{"LowPitch", {on(150), wait(120), off(), wait(80), on(150), wait(300), off()}, {}, 150},
        Case{"HighPitch",
             {on(12000), wait(3), off(), wait(2), on(12000), wait(9), off()},
             {},
             12000},
        // Off and on at one instant, or on while sounding: one unbroken tone.
        Case{"ToneDirectlyAfterTone",
             {on(900), wait(50), off(), on(900), wait(50), on(900), wait(30), off(), wait(20),
              on(900), wait(10), off()},
             {}},
        Case{"SilentTonesKeepTheirTime",
             {on(900), wait(10), off(), on(900), wait(0), off(), wait(10), on(30000), wait(50),
              off(), wait(10), on(24000), wait(5), off(), on(900), wait(20), off()},
             {}},
        // A tone switched on a little late moves the rest with it, whole.
        Case{"ProgramWakesLate", lateStarts(), {64, 0.0, 0.0}, 900, 3.5},
        Case{"HalfAMinuteOnADriftingDevice",
             repeat(morse(".--. .- .-. .. ...  ", 10), 50),
             {480, 900.0, 1.0},
             900,
             3.0}),
    [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(AudioTimeline, AfterWaitingForAKeyTheToneStartsWithinABufferOfIt) {
  for (double ppm : {-1300.0, 0.0, 1300.0}) {
    const Device device{256, ppm, 0.0};
    const Playback playback = play({keyWait(3000), on(900), wait(50), off(), wait(20)}, device);
    ASSERT_EQ(1u, playback.keys.size());
    size_t first = 0;
    while (playback.samples[first] == 0.0f) ++first;
    const AudioClock::time_point request = playback.requests[first / device.frames];
    const double delayMs =
        std::chrono::duration<double, std::milli>(request - playback.keys[0]).count();
    EXPECT_GE(delayMs, 0.0) << ppm;
    EXPECT_LE(delayMs, 1000.0 * device.frames / kRate + 2.0) << ppm;
  }
}

}  // namespace
}  // namespace tastenmeister
