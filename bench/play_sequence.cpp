// Plays a sequence of tones through the real sound output, paced like the
// program paces them (wait until each deadline of the logical timeline),
// records the null sink's monitor meanwhile, and writes the recording
// (16-bit mono raw) and the schedule that analyse_capture compares it with.
//
//   play_sequence elements|minute|tenminutes|keys|stalls|unit1|speed50|long OUTPUT_PREFIX
//                 [ahead ms [device ms]]
//
// The recorder works at RECORDER_MS (10 unless given). Where every tone
// follows 50 ms of silence or more, it also says how far each tone was heard
// after the program drew it (woke for its stamp): the screen's step with the
// sound.
//
// Needs PULSE_SERVER pointing at bench/pulse-null-sink's server.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

#include "machine/deadline_timer.h"
#include "machine/sound/sound.h"
#include "monitor_recorder.h"

using namespace tastenmeister;
using std::chrono::milliseconds;

namespace {

struct Element {
  int toneMs;
  int gapMs;
  int stallMs = 0;    // the program is held up this long before the tone
  int keyWaitMs = 0;  // the program waits this long for a key before the tone
};

struct Sequence {
  int hertz;
  std::vector<Element> elements;
};

// Morse letters at unitMs per step: dot 1, dash 3, gaps 1, 3 and 7.
void addMorse(std::vector<Element>& out, const std::string& text, int unitMs) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    const char next = i + 1 < text.size() ? text[i + 1] : ' ';
    const char afterNext = i + 2 < text.size() ? text[i + 2] : ' ';
    int gap = 1;
    if (next == ' ') gap = afterNext == ' ' ? 7 : 3;
    out.push_back({(c == '.' ? 1 : 3) * unitMs, gap * unitMs});
  }
}

// A text as the trainer sounds it, at unitMs per step with the form's
// default durations: dot 35, dash 150, element gap 30, letter gap 150 and
// word gap 250 steps (every element gap and the letter gap after it join
// into one silence).
void addText(std::vector<Element>& out, const std::string& text, int unitMs) {
  const std::vector<std::pair<char, std::string>> codes = {
      {'a', ".-"}, {'i', ".."}, {'p', ".--."}, {'r', ".-."}, {'s', "..."}};
  for (char c : text) {
    if (c == ' ') {
      if (!out.empty()) out.back().gapMs += 250 * unitMs;
      continue;
    }
    for (const auto& [letter, code] : codes) {
      if (letter != c) continue;
      for (char symbol : code) out.push_back({(symbol == '.' ? 35 : 150) * unitMs, 30 * unitMs});
      out.back().gapMs += 150 * unitMs;
    }
  }
}

Sequence sequenceNamed(const std::string& name) {
  Sequence s{1500, {}};
  if (name == "elements") {
    // Dots from 1 ms to 2 s, each three times, the gaps as long as the dots.
    for (int ms : {1, 2, 3, 5, 10, 20, 50, 100, 200, 500, 1000, 2000}) {
      for (int i = 0; i < 3; ++i) s.elements.push_back({ms, ms});
    }
  } else if (name == "minute") {
    // "PARIS " at 60 ms per step is 3 s; twenty of them make a minute.
    s.hertz = 900;
    std::string text;
    for (int i = 0; i < 20; ++i) text += ".--. .- .-. .. ...  ";
    addMorse(s.elements, text, 60);
  } else if (name == "tenminutes") {
    // "PARIS " at 60 ms per step two hundred times: ten minutes.
    s.hertz = 900;
    std::string text;
    for (int i = 0; i < 200; ++i) text += ".--. .- .-. .. ...  ";
    addMorse(s.elements, text, 60);
  } else if (name == "keys" || name == "pausedkeys") {
    // "a" and "p" at 60 ms per step, each after 700 ms of waiting for its
    // key, as in the typing mode: the first tone of a letter is heard at
    // once, the rest of the letter exact. "pausedkeys" waits 1500 ms, so
    // that every letter resumes a paused stream.
    s.hertz = 900;
    for (int i = 0; i < 20; ++i) {
      const size_t first = s.elements.size();
      addMorse(s.elements, i % 2 == 0 ? ".-  " : ".--.  ", 60);
      s.elements[first].keyWaitMs = name == "keys" ? 700 : 1500;
    }
  } else if (name == "stalls") {
    // "PARIS " four times with the program held up before some tones, as
    // by a search through a large file: 17 ms before the third, 150 ms
    // before every seventh.
    s.hertz = 900;
    std::string text;
    for (int i = 0; i < 4; ++i) text += ".--. .- .-. .. ...  ";
    addMorse(s.elements, text, 60);
    s.elements[2].stallMs = 17;
    for (size_t i = 6; i < s.elements.size(); i += 7) s.elements[i].stallMs = 150;
  } else if (name == "unit1") {
    // "paris " eight times at a time unit of 1 ms (speed 96): 22 s.
    s.hertz = 900;
    std::string text;
    for (int i = 0; i < 8; ++i) text += "paris ";
    addText(s.elements, text, 1);
  } else if (name == "speed50") {
    // "paris paris" at speed 50 (10 ms per step): 48 s.
    s.hertz = 900;
    addText(s.elements, "paris paris", 10);
  } else if (name == "long") {
    s.hertz = 900;
    s.elements = {{100, 160000}, {100, 65536}, {100, 100}};
  } else {
    std::cerr << "unknown sequence " << name << "\n";
    std::exit(2);
  }
  return s;
}

// Waits as the program does: on an absolute timer, back a lookahead before
// each deadline.
double latestWakeMs = 0;
void waitUntil(Clock::time_point until) {
  static DeadlineTimer timer;
  while (Clock::now() < until) {
    if (!timer.arm(until)) {
      std::this_thread::sleep_until(until);
      continue;
    }
    pollfd fd{timer.fd(), POLLIN, 0};
    ::poll(&fd, 1, -1);
    latestWakeMs = std::max(latestWakeMs, msOf(Clock::now() - until));
  }
}

// How long after the program drew each tone (woke for its stamp) the
// monitor had its first sample, on the system clock: the recording's
// samples mapped by the recorder's block arrivals just before each tone
// (good to a few ms, the sink's drift does not enter). Only where every
// tone follows 50 ms of silence or more.
void reportStep(const bench::Recorder& recorder, const std::vector<Clock::time_point>& drawn) {
  const std::vector<int16_t>& samples = recorder.samples();
  std::vector<size_t> onsets;
  size_t quiet = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 30) {
      if (quiet > static_cast<size_t>(bench::kMonitorRate / 20)) onsets.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  if (onsets.size() != drawn.size()) {
    std::printf("screen and sound: %zu tones drawn, %zu onsets after 50 ms of silence: no figure\n",
                drawn.size(), onsets.size());
    return;
  }
  std::vector<double> lags;
  std::vector<double> minutes;  // of each lag, from the first tone drawn
  std::optional<Clock::time_point> firstZero;
  Clock::time_point lastZero{};
  for (size_t k = 0; k < onsets.size(); ++k) {
    const std::optional<Clock::time_point> zero =
        recorder.zeroBefore(onsets[k], bench::kMonitorRate / 5);
    if (!zero) continue;
    if (!firstZero) firstZero = zero;
    lastZero = *zero;
    const Clock::time_point at = *zero + fromMs(double(onsets[k]) * 1000.0 / bench::kMonitorRate);
    lags.push_back(msOf(at - drawn[k]));
    minutes.push_back(msOf(drawn[k] - drawn.front()) / 60'000);
  }
  if (lags.empty()) return;
  const auto [least, most] = std::minmax_element(lags.begin(), lags.end());
  std::printf(
      "screen and sound: each tone at the monitor %.2f to %.2f ms after it was drawn (%zu tones)\n",
      *least, *most, lags.size());
  // The recorder's blocks arrive late by up to a block, now and then: the
  // median of each minute shows the trend.
  std::printf("  median of each minute:");
  for (int minute = 0; minute <= static_cast<int>(minutes.back()); ++minute) {
    std::vector<double> in;
    for (size_t i = 0; i < lags.size(); ++i) {
      if (static_cast<int>(minutes[i]) == minute) in.push_back(lags[i]);
    }
    if (in.empty()) continue;
    std::nth_element(in.begin(), in.begin() + static_cast<long>(in.size() / 2), in.end());
    std::printf(" %.2f", in[in.size() / 2]);
  }
  std::printf(" ms\n");
  // The recording counts the sink's samples; its offset from the system
  // clock moves by the sink's drift.
  const double spanS = msOf(drawn.back() - drawn.front()) / 1000;
  if (spanS > 10) {
    std::printf(
        "the sink against the system clock: %+.0f ppm over %.0f s (the recorder's arrivals)\n",
        -msOf(lastZero - *firstZero) / 1000 / spanS * 1e6, spanS);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: play_sequence elements|minute|tenminutes|keys|stalls|unit1|speed50|long "
                 "OUTPUT_PREFIX [ahead ms [device ms]]\n";
    return 2;
  }
  const Sequence sequence = sequenceNamed(argv[1]);
  SoundOptions options;
  if (argc > 3) options.aheadMs = std::atoi(argv[3]);
  if (argc > 4) options.deviceLatencyMs = std::atoi(argv[4]);

  const char* recorderMs = std::getenv("RECORDER_MS");
  bench::Recorder recorder(recorderMs != nullptr && *recorderMs != '\0' ? std::atoi(recorderMs)
                                                                        : 10);
  Sound sound(options);
  const std::optional<SoundDevice> device = sound.waitForDevice(std::chrono::seconds(5));
  if (!device) {
    std::cerr << "no sound device\n";
    return 1;
  }
  std::printf("device: %s, %d Hz, %d channel(s); %d ms written ahead, device %d ms ahead\n",
              device->driver.c_str(), device->sampleRate, device->channels, options.aheadMs,
              options.deviceLatencyMs);

  const std::string prefix = argv[2];
  std::ofstream schedule(prefix + ".txt");
  schedule << "hertz " << sequence.hertz << "\n";
  // The sound server fills its buffer in a burst at first; a listener
  // meets the trainer's form before any Morse, so the sequence starts later.
  sound.reanchor();
  sound.advance(1500);
  waitUntil(sound.wakeAt());
  const Clock::time_point first = sound.advance(0);
  std::vector<Clock::time_point> drawn;
  for (const Element& e : sequence.elements) {
    if (e.stallMs > 0) std::this_thread::sleep_for(milliseconds(e.stallMs));
    if (e.keyWaitMs > 0) {
      // As the platform's readKey: the wait said, the key, the timeline to now.
      waitUntil(sound.wakeAt() + sound.lookahead());
      sound.waitingForInput();
      std::this_thread::sleep_for(milliseconds(e.keyWaitMs));
      sound.reanchor();
    }
    // Where the timeline stands now: after a stall it starts again from now.
    const double at = msOf(sound.advance(0) - first);
    schedule << std::setprecision(12) << "tone " << at << " " << e.toneMs << "\n";
    // Where the program draws what the tone stands for.
    drawn.push_back(Clock::now());
    sound.toneOn(sequence.hertz);
    sound.advance(e.toneMs);
    waitUntil(sound.wakeAt());
    sound.toneOff();
    sound.advance(e.gapMs);
    waitUntil(sound.wakeAt());
  }
  sound.waitRendered(sound.advance(0), std::chrono::seconds(5));
  std::this_thread::sleep_for(milliseconds(300));
  recorder.stop();
  std::printf("the program woke up to %.2f ms after a deadline (its lookahead: %.0f ms)\n",
              latestWakeMs, msOf(sound.lookahead()));
  schedule.close();
  reportStep(recorder, drawn);
  std::ofstream raw(prefix + ".raw", std::ios::binary);
  raw.write(reinterpret_cast<const char*>(recorder.samples().data()),
            static_cast<std::streamsize>(recorder.samples().size() * 2));

  return 0;
}
