// Plays a sequence of tones through the real sound output, paced like the
// program paces them (wait until each deadline of the logical timeline),
// records the null sink's monitor meanwhile, and writes the recording
// (16-bit mono raw) and the schedule that analyse_capture compares it with.
//
//   play_sequence elements|minute|stalls|unit1|speed50|long OUTPUT_PREFIX [ahead ms [device ms]]
//
// Needs PULSE_SERVER pointing at bench/pulse-null-sink's server.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <mutex>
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
  int stallMs = 0;  // the program is held up this long before the tone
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: play_sequence elements|minute|stalls|unit1|speed50|long OUTPUT_PREFIX "
                 "[ahead ms [device ms]]\n";
    return 2;
  }
  const Sequence sequence = sequenceNamed(argv[1]);
  SoundOptions options;
  if (argc > 3) options.aheadMs = std::atoi(argv[3]);
  if (argc > 4) options.deviceLatencyMs = std::atoi(argv[4]);

  bench::Recorder recorder;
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
  for (const Element& e : sequence.elements) {
    if (e.stallMs > 0) std::this_thread::sleep_for(milliseconds(e.stallMs));
    // Where the timeline stands now: after a stall it starts again from now.
    const double at = msOf(sound.advance(0) - first);
    schedule << std::setprecision(12) << "tone " << at << " " << e.toneMs << "\n";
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
  std::ofstream raw(prefix + ".raw", std::ios::binary);
  raw.write(reinterpret_cast<const char*>(recorder.samples().data()),
            static_cast<std::streamsize>(recorder.samples().size() * 2));

  return 0;
}
