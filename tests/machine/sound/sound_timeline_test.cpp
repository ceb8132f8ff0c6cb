#include "machine/sound/sound_timeline.h"
#include "machine/sound/device_clock.h"
#include "machine/sound/drift_estimate.h"
#include "machine/sound/program_timeline.h"
#include "machine/sound/write_ahead_queue.h"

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
  std::vector<Clock::time_point> requests;
  std::vector<Clock::time_point> keys;
  Clock::time_point end;
  int rewrites = 0;  // writes to a server's queue that replace what it held
};

struct News {
  Clock::time_point arrives;
  bool hasStamp;
  ToneStamp stamp;
  Clock::time_point horizon;
  bool waitingForInput = false;
};

const Clock::time_point kStart = Clock::time_point{} + std::chrono::seconds(1);

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - kStart).count();
}

Clock::time_point atMs(double ms) {
  return kStart +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

// Hands the sound what the program has told it by now.
void deliver(const std::vector<News>& news, size_t& delivered, Clock::time_point now,
             TimelineNews& inbox) {
  for (; delivered < news.size() && news[delivered].arrives <= now; ++delivered) {
    if (news[delivered].hasStamp) inbox.stamps.push_back(news[delivered].stamp);
    inbox.horizon = news[delivered].horizon;
    inbox.waitingForInput = news[delivered].waitingForInput;
  }
}

// The steps as a program that wakes exactly at the end of each wait, less
// the lookahead: what it tells the sound and when, and what a listener
// should hear.
Playback script(const std::vector<Step>& steps, std::vector<News>& news, int lookaheadMs) {
  const milliseconds ahead(lookaheadMs);
  Clock::time_point logical = kStart + milliseconds(20);
  Playback result;
  bool sounding = false;
  // Switching on again at the instant a tone ended continues it; a tone
  // of no length is not heard.
  auto heard = [&](bool nowSounding) {
    const double at = msSince(logical);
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
        news.push_back({logical - ahead + lateBy, true, {logical, stampHertz}, logical});
        lateBy = milliseconds(0);
        heard(ToneSynth::audible(stampHertz, kRate));
        break;
      }
      case Step::Wait:
        news.push_back({logical - ahead, false, {}, logical + milliseconds(step.value)});
        logical += milliseconds(step.value);
        break;
      case Step::KeyWait:
        // The program says it waits for input, then the key comes.
        news.push_back({logical - ahead, false, {}, logical, true});
        logical += milliseconds(step.value);
        news.push_back({logical, false, {}, logical, true});
        result.keys.push_back(logical);
        break;
    }
  }
  if (sounding) ADD_FAILURE() << "the steps leave a tone on";
  result.end = logical + milliseconds(100);
  return result;
}

// A device that asks for buffers at its own times. With deviceLeads the
// timeline keeps the device's clock as measured (the program reads it too),
// and no drift is left for the timeline; otherwise the system clock.
Playback pull(const std::vector<Step>& steps, Device device, int lookaheadMs = 0,
              bool deviceLeads = false) {
  std::vector<News> news;
  Playback result = script(steps, news, lookaheadMs);
  TimelineTuning tuning;
  tuning.lookaheadMs = lookaheadMs;
  SoundTimeline timeline(kRate, device.frames, tuning);
  DriftEstimate drift(kRate);
  TimelineNews inbox;
  size_t delivered = 0;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(0.0, device.jitterMs);
  const double periodMs = 1000.0 * device.frames / kRate / (1.0 + device.ppm * 1e-6);
  std::vector<float> buffer(static_cast<size_t>(device.frames));
  DeviceClock clock;
  for (int k = 0;; ++k) {
    const Clock::time_point now = atMs(k * periodMs + jitter(random));
    const Clock::time_point onDevice = deviceLeads ? clock.toDevice(now) : now;
    if (onDevice > result.end) break;
    deliver(news, delivered, onDevice, inbox);
    timeline.applyNews(inbox);
    drift.observe(now, static_cast<double>(timeline.position()));
    if (deviceLeads) clock.setRate(drift.ppm(), now);
    timeline.fill(buffer.data(), device.frames, onDevice, deviceLeads ? 0.0 : drift.ppm());
    result.requests.push_back(now);
    result.samples.insert(result.samples.end(), buffer.begin(), buffer.end());
  }
  return result;
}

// A sound server's queue written ahead: the device takes device.frames at a
// time as its clock reaches them; what it has taken is final, the rest can
// be replaced. The server tells where the device stands, give or take a
// burst; from burstFrom ms on (another client) the device takes burstFrames
// at a time. The sound's thread tops the queue up every 10 ms and wakes for
// each piece of news, up to jitterMs late.
Playback push(const std::vector<Step>& steps, Device device, int lookaheadMs = 0,
              double burstFromMs = 1e300, int burstFrames = 0, bool deviceLeads = false) {
  std::vector<News> news;
  Playback result = script(steps, news, lookaheadMs);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(0.0, device.jitterMs);
  std::vector<double> wakes;
  for (const News& n : news) wakes.push_back(msSince(n.arrives) + jitter(random));
  const double endMs = msSince(result.end);
  for (double t = 0; t < endMs; t += 10) wakes.push_back(t);
  std::sort(wakes.begin(), wakes.end());

  const double framesPerMs = kSamplesPerMs * (1.0 + device.ppm * 1e-6);
  auto burstAt = [&](double ms) { return ms < burstFromMs ? device.frames : burstFrames; };
  auto taken = [&](double ms) {
    const int frames = burstAt(ms);
    const auto burst = static_cast<int64_t>(ms * framesPerMs) / frames + 1;
    return burst * frames;
  };
  result.samples.assign(static_cast<size_t>(endMs * framesPerMs) + 1, 0.0f);
  TimelineTuning tuning;
  tuning.lookaheadMs = lookaheadMs;
  WriteAheadQueue queue(kRate, 50 * kRate / 1000, tuning);
  DriftEstimate drift(kRate);
  TimelineNews inbox;
  size_t delivered = 0;
  int64_t takenSoFar = 0;
  int64_t writtenEnd = 0;
  DeviceClock clock;
  for (double t : wakes) {
    const Clock::time_point now = atMs(t);
    const Clock::time_point onDevice = deviceLeads ? clock.toDevice(now) : now;
    deliver(news, delivered, onDevice, inbox);
    // As the server reports it: as far as the device may have taken.
    const int64_t frontier =
        std::max(takenSoFar, static_cast<int64_t>(std::ceil(t * framesPerMs)) + burstAt(t));
    drift.observe(now, t * framesPerMs);
    if (deviceLeads) clock.setRate(drift.ppm(), now);
    const WriteAheadQueue::Write w =
        queue.update(onDevice, frontier, inbox, deviceLeads ? 0.0 : drift.ppm());
    if (w.frames > 0 && w.position < writtenEnd) ++result.rewrites;
    writtenEnd = std::max(writtenEnd, w.position + w.frames);
    for (int i = 0; i < w.frames; ++i) {
      const auto at = static_cast<size_t>(w.position + i);
      if (static_cast<int64_t>(at) >= std::max(takenSoFar, taken(t)) &&
          at < result.samples.size()) {
        result.samples[at] = w.samples[i];
      }
    }
    takenSoFar = std::max(takenSoFar, taken(t));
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
  int lookaheadMs = 0;              // how far ahead of the sound the program runs
  // A server's device: from this ms on it takes this many frames at a time.
  double burstFromMs = 1e300;
  int burstFrames = 0;
};

// Every switching of the steps comes lateMs after the program's wait ended.
std::vector<Step> wokenLate(const std::vector<Step>& steps, int lateMs) {
  std::vector<Step> all;
  for (const Step& step : steps) {
    if (step.kind == Step::On || step.kind == Step::Off) all.push_back(late(lateMs));
    all.push_back(step);
  }
  return all;
}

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

enum class Kind { Pulled, Pushed };

void PrintTo(Kind kind, std::ostream* os) {
  *os << (kind == Kind::Pulled ? "pulled by the device" : "pushed to a server");
}

class TimelineCase : public testing::TestWithParam<std::tuple<Case, Kind>> {};

TEST_P(TimelineCase, EveryToneLastsItsLengthToTheSample) {
  const Case& c = std::get<0>(GetParam());
  const Playback playback =
      std::get<1>(GetParam()) == Kind::Pulled
          ? pull(c.steps, c.device, c.lookaheadMs)
          : push(c.steps, c.device, c.lookaheadMs, c.burstFromMs, c.burstFrames);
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
    testing::Combine(
        testing::Values(
            Case{"ShortAndLongElements",
                 {on(2000), wait(1),   off(), wait(1),   on(2000), wait(2),    off(), wait(3),
                  on(2000), wait(7),   off(), wait(5),   on(2000), wait(40),   off(), wait(40),
                  on(2000), wait(455), off(), wait(390), on(2000), wait(2000), off(), wait(10)},
                 {},
                 2000},
            Case{"FastJitteryDevice",
                 morse(".-. ..- ...-- -.--.", 13),
                 {256, 1300.0, 1.5},
                 900,
                 3.0},
            Case{"SlowDeviceBigBuffers",
                 morse("-... --.. ..--..", 20),
                 {1024, -1300.0, 0.5},
                 900,
                 3.0},
            Case{"LowPitch",
                 {on(150), wait(120), off(), wait(80), on(150), wait(300), off()},
                 {},
                 150},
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
                 3.0},
            // A program that wakes up to 20 ms late, 25 ms ahead of the sound:
            // on a device without drift not one sample moves, silences included.
            Case{"LateWakeUpsWithinTheLookahead",
                 wokenLate(repeat(morse(".--. .- .-. .. ...  ", 13), 8), 20),
                 {256, 0.0, 1.5},
                 900,
                 0.0,
                 25},
            // Another client has the device take 10 ms at a time from the
            // start, or from midway: a lead, not a drift; no silence changes.
            Case{"AnotherClientsLargerBlocks",
                 repeat(morse(".--. .- .-. .. ...  ", 13), 6),
                 {144, 0.0, 0.5},
                 900,
                 0.0,
                 25,
                 0.0,
                 480},
            Case{"BlocksGrowMidway",
                 repeat(morse(".--. .- .-. .. ...  ", 13), 6),
                 {144, 0.0, 0.5},
                 900,
                 0.0,
                 25,
                 700.0,
                 480}),
        testing::Values(Kind::Pulled, Kind::Pushed)),
    [](const testing::TestParamInfo<std::tuple<Case, Kind>>& param) {
      return std::get<0>(param.param).name +
             (std::get<1>(param.param) == Kind::Pulled ? "_Pulled" : "_Pushed");
    });

// A device 120 ppm fast under a program 30 ms ahead: half a minute of Morse
// takes up the drift in its silences, yet no silence is a sample off.
TEST(SoundTimeline, DriftIsTakenUpInTheSilencesLessThanASampleEach) {
  const std::vector<Step> steps = repeat(morse(".--. .- .-. .. ...  ", 13), 45);
  const Device device{256, 120.0, 1.0};
  for (Kind kind : {Kind::Pulled, Kind::Pushed}) {
    const Playback playback =
        kind == Kind::Pulled ? pull(steps, device, 30) : push(steps, device, 30);
    const std::vector<MeasuredTone> tones = measure(playback, 900);
    ASSERT_EQ(playback.expected.size(), tones.size());
    double taken = 0.0;
    for (size_t i = 1; i < tones.size(); ++i) {
      const double want =
          (playback.expected[i].start - playback.expected[i - 1].end) * kSamplesPerMs;
      const double error = tones[i].start - tones[i - 1].end - want;
      EXPECT_LT(std::abs(error), 1.0) << "silence before tone " << i;
      taken += error;
    }
    // Once the drift is known (a few seconds), the silences follow it.
    const double spanMs = playback.expected.back().end - playback.expected.front().start;
    const double drifted = 120e-6 * spanMs * kSamplesPerMs;
    EXPECT_GT(taken, 0.6 * drifted);
    EXPECT_LT(taken, 1.05 * drifted);
  }
}

// The timeline on the device's clock: two minutes of Morse at 60 ms a unit
// on a device 400 ppm fast (a null sink with many pieces), the program 30 ms
// ahead. Every tone and every silence is exact to the sample, the drift
// never reaches a silence.
TEST(SoundTimeline, OnTheDevicesClockEveryElementIsExactOnAFastDevice) {
  const std::vector<Step> steps = repeat(morse(".--. .- .-. .. ...  ", 60), 40);
  for (const double ppm : {400.0, -400.0}) {
    const Device device{144, ppm, 1.0};
    for (Kind kind : {Kind::Pulled, Kind::Pushed}) {
      const Playback playback = kind == Kind::Pulled ? pull(steps, device, 30, true)
                                                     : push(steps, device, 30, 1e300, 0, true);
      const std::vector<MeasuredTone> tones = measure(playback, 900);
      ASSERT_EQ(playback.expected.size(), tones.size()) << ppm;
      double worst = 0.0;
      for (size_t i = 0; i < tones.size(); ++i) {
        const Interval& want = playback.expected[i];
        worst =
            std::max(worst, std::abs((want.end - want.start) * kSamplesPerMs - tones[i].length()));
        if (i == 0) continue;
        const double silence = (want.start - playback.expected[i - 1].end) * kSamplesPerMs;
        worst = std::max(worst, std::abs(tones[i].start - tones[i - 1].end - silence));
      }
      EXPECT_LT(worst, 0.05) << ppm;
    }
  }
}

// Two minutes of silence between two tones on a device 300 ppm fast: more
// drift than may wait, taken a sample at a time, so the server's queue is
// replaced once for each sample at most, not at every wake.
TEST(WriteAheadQueue, DriftBeyondWhatMayWaitRewritesTheQueueASampleAtATime) {
  const Device device{144, 300.0, 0.5};
  const Playback playback =
      push({on(900), wait(100), off(), wait(120'000), on(900), wait(100), off()}, device, 30);
  const double drifted = 300e-6 * 120'100 * kSamplesPerMs;
  EXPECT_LT(playback.rewrites, drifted);
  ASSERT_EQ(2u, measure(playback, 900).size());
}

TEST(SoundTimeline, AfterWaitingForAKeyTheToneStartsWithinABufferOfIt) {
  for (double ppm : {-1300.0, 0.0, 1300.0}) {
    const Device device{256, ppm, 0.0};
    const Playback playback = pull({keyWait(3000), on(900), wait(50), off(), wait(20)}, device);
    ASSERT_EQ(1u, playback.keys.size());
    size_t first = 0;
    while (playback.samples[first] == 0.0f) ++first;
    const Clock::time_point request = playback.requests[first / device.frames];
    const double delayMs =
        std::chrono::duration<double, std::milli>(request - playback.keys[0]).count();
    EXPECT_GE(delayMs, 0.0) << ppm;
    EXPECT_LE(delayMs, 1000.0 * device.frames / kRate + 2.0) << ppm;
  }
}

TEST(WriteAheadQueue, AfterWaitingForAKeyTheToneIsTakenAtOnce) {
  // The device takes 3 ms at a time, ahead of what it plays.
  for (double ppm : {-1300.0, 0.0, 1300.0}) {
    const Device device{144, ppm, 0.0};
    const Playback playback = push({keyWait(3000), on(900), wait(50), off(), wait(20)}, device);
    size_t first = 0;
    while (playback.samples[first] == 0.0f) ++first;
    const double takenMs = double(first - first % 144) / (kSamplesPerMs * (1.0 + ppm * 1e-6));
    const double delayMs = takenMs - msSince(playback.keys[0]);
    // Within the timeline's margin, the burst the device may hold and the
    // slack left while waiting for a key; not the 50 ms queued.
    EXPECT_GE(delayMs, 0.0) << ppm;
    EXPECT_LE(delayMs, 1.5 + 3.0 + 0.5) << ppm;
  }
}

TEST(WriteAheadQueue, NothingIsRewrittenWithoutNews) {
  WriteAheadQueue queue(kRate, 480, {});
  TimelineNews news;
  news.horizon = atMs(0);
  WriteAheadQueue::Write w = queue.update(atMs(0), 100, news, 0.0);
  EXPECT_EQ(100, w.position);
  EXPECT_EQ(480, w.frames);
  // Ten ms on the device takes 480 samples: only the new end is written.
  w = queue.update(atMs(10), 580, news, 0.0);
  EXPECT_EQ(580, w.position + w.frames - 480);
  EXPECT_EQ(580 + 480, w.position + w.frames);
  EXPECT_EQ(580, w.position);
  // A stamp replaces everything from the frontier on.
  news.stamps.push_back({atMs(12), 900});
  w = queue.update(atMs(12), 676, news, 0.0);
  EXPECT_EQ(676, w.position);
  EXPECT_EQ(480, w.frames);
  EXPECT_FALSE(queue.silent());
}

// Only a tone the program stamped from now, after a silence, may be played
// wherever the device stands: a tone in the Morse keeps the silence before it.
TEST(WriteAheadQueue, OnlyAToneFromNowAfterASilenceLeavesTheSilenceOut) {
  WriteAheadQueue queue(kRate, 480, {});
  TimelineNews news;
  news.horizon = atMs(0);
  EXPECT_FALSE(queue.update(atMs(0), 0, news, 0.0).fromSilence) << "a new queue, no key";
  news.stamps = {{atMs(30), 900}, {atMs(60), 0}};
  news.horizon = atMs(60);
  EXPECT_FALSE(queue.update(atMs(10), 480, news, 0.0).fromSilence) << "a tone in the Morse";
  news.stamps = {{atMs(61), 900, true}};
  EXPECT_FALSE(queue.update(atMs(40), 1920, news, 0.0).fromSilence) << "while a tone sounds";
  news.stamps = {{atMs(62), 0}};
  news.horizon = atMs(200);
  queue.update(atMs(41), 1968, news, 0.0);
  news.stamps = {{atMs(500), 900, true}};
  news.horizon = atMs(500);
  EXPECT_TRUE(queue.update(atMs(500), 24000, news, 0.0).fromSilence) << "a key's tone";
  // A stream resumed for a key's tone.
  WriteAheadQueue resumed(kRate, 480, {}, 24000);
  news.stamps = {{atMs(500), 900, true}};
  EXPECT_TRUE(resumed.update(atMs(500), 24000, news, 0.0).fromSilence) << "a new queue, a key";
}

// A stream paused after a silence goes on from where it stood, hours of
// samples on: the queue started there writes what a new stream's queue
// would, the same distance from its start, the key's tone whole.
TEST(WriteAheadQueue, AQueueStartedOnAResumedStreamWritesAsOnANewOne) {
  const int64_t start = 48000LL * 3600 * 5;
  WriteAheadQueue fresh(kRate, 2400, {});
  WriteAheadQueue resumed(kRate, 2400, {}, start);
  TimelineNews toFresh;
  TimelineNews toResumed;
  std::vector<float> heard(100 * 48, 0.0f);
  for (int ms = 0; ms < 100; ++ms) {
    if (ms == 2) {
      for (TimelineNews* news : {&toFresh, &toResumed}) {
        news->stamps = {{atMs(2), 900}, {atMs(42), 0}};
        news->horizon = atMs(42);
      }
    }
    const int64_t frontier = 144 + ms * 48;
    const WriteAheadQueue::Write a = fresh.update(atMs(ms), frontier, toFresh, 0.0);
    const WriteAheadQueue::Write b = resumed.update(atMs(ms), start + frontier, toResumed, 0.0);
    ASSERT_EQ(a.position + start, b.position) << ms;
    ASSERT_EQ(a.frames, b.frames) << ms;
    ASSERT_TRUE(std::equal(a.samples, a.samples + a.frames, b.samples)) << ms;
    for (int i = 0; i < b.frames; ++i) {
      const int64_t at = b.position - start + i;
      if (at >= frontier && at < static_cast<int64_t>(heard.size())) {
        heard[static_cast<size_t>(at)] = b.samples[i];
      }
    }
  }
  const std::vector<MeasuredTone> tones = findTones(toneEnvelope(heard, double(kRate) / 900), 0.5);
  ASSERT_EQ(1u, tones.size());
  EXPECT_NEAR(40.0 * kSamplesPerMs, tones[0].length(), 0.1);
}

TEST(ProgramTimeline, LateByMoreThanAStampMayComeStartsAgainFromNow) {
  using std::chrono::microseconds;
  struct Row {
    const char* what;
    microseconds late;  // after the end of the first wait
    bool restarts;
  };
  for (const Row& row : {Row{"on time", microseconds(0), false},
                         Row{"woken a little late", microseconds(1400), false},
                         Row{"a long search", microseconds(150'000), true},
                         Row{"stopped for minutes", microseconds(200'000'000), true}}) {
    const Clock::time_point start = atMs(0);
    ProgramTimeline timeline(start, microseconds(1500));
    const Clock::time_point end = timeline.advance(50, start);
    EXPECT_EQ(start + milliseconds(50), end) << row.what;
    const Clock::time_point now = end + row.late;
    // A late end of a tone keeps its instant; a late start moves on to now.
    EXPECT_EQ(end, timeline.stampAt(now, false)) << row.what;
    const Clock::time_point stamp = timeline.stampAt(now, true);
    EXPECT_EQ(row.restarts ? now : end, stamp) << row.what;
    // A hold-up is no wait for input: the silence before the tone stays whole.
    EXPECT_FALSE(timeline.fromNow()) << row.what;
    // The next wait is whole either way.
    EXPECT_EQ(stamp + milliseconds(30), timeline.advance(30, now)) << row.what;
    EXPECT_FALSE(timeline.fromNow()) << row.what;
  }
}

TEST(ProgramTimeline, AKeyWaitMovesTheTimelineUpToNowNeverBack) {
  ProgramTimeline timeline(atMs(0), std::chrono::microseconds(1500));
  timeline.advance(1000, atMs(0));
  timeline.reanchor(atMs(500));
  EXPECT_EQ(atMs(1000), timeline.current());
  // The key came before the wait's end: the silence keeps its length.
  EXPECT_FALSE(timeline.fromNow());
  timeline.reanchor(atMs(1700));
  EXPECT_EQ(atMs(1700), timeline.current());
  EXPECT_TRUE(timeline.fromNow());
}

}  // namespace
}  // namespace tastenmeister
