// Measures a recording (16-bit mono at 48 kHz, raw or WAV) against the
// schedule play_sequence wrote: each tone's length between its
// half-amplitude points, each silence, the span of the whole sequence, and
// whether the sound is clean (no holes, no clicks, nothing in the silences).
//
//   analyse_capture CAPTURE.raw|CAPTURE.wav SCHEDULE_FILE

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "audio_measure.h"

using namespace tastenmeister;

namespace {

struct Wav {
  int rate = 0;
  std::vector<float> samples;
};

// Copies the bytes because a chunk field may sit at an unaligned address. The value takes the
// host's byte order, which matches RIFF on a little-endian machine.
uint32_t le32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Full scale maps to 1.0, so -32768 becomes -1.0. A WAV without a format chunk ahead of its data
// keeps rate 0, which main takes as unreadable.
Wav readCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav wav;
  if (path.ends_with(".raw")) {
    wav.rate = 48000;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      int16_t s;
      std::memcpy(&s, &bytes[i], 2);
      wav.samples.push_back(static_cast<float>(s) / 32768.0f);
    }
    return wav;
  }
  // The first chunk follows the 12 bytes of "RIFF", the file size and "WAVE".
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    uint32_t size = le32(&bytes[at + 4]);
    if (id == "fmt ") {
      // The rate lies 4 bytes into the chunk's body, after the format tag and the channel count,
      // and the body follows 8 bytes of id and size.
      wav.rate = static_cast<int>(le32(&bytes[at + 12]));
    } else if (id == "data") {
      // A recorder stopped by a signal may leave the size unset.
      if (size == 0 || size == 0xFFFFFFFF || at + 8 + size > bytes.size()) {
        size = static_cast<uint32_t>(bytes.size() - at - 8);
      }
      for (size_t i = 0; i + 1 < size; i += 2) {
        int16_t s;
        std::memcpy(&s, &bytes[at + 8 + i], 2);
        wav.samples.push_back(static_cast<float>(s) / 32768.0f);
      }
      break;
    }
    // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return wav;
}

struct Scheduled {
  double startMs;
  double lengthMs;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: analyse_capture CAPTURE.wav SCHEDULE_FILE\n";
    return 2;
  }
  const Wav wav = readCapture(argv[1]);
  std::ifstream scheduleIn(argv[2]);
  int hertz = 0;
  std::vector<Scheduled> schedule;
  std::string word;
  // Unknown words are skipped one by one, so the file may hold other entries. Tones must stand in
  // playing order, since they are paired with the measured ones by index.
  while (scheduleIn >> word) {
    if (word == "hertz") scheduleIn >> hertz;
    if (word == "tone") {
      Scheduled s;
      scheduleIn >> s.startMs >> s.lengthMs;
      schedule.push_back(s);
    }
  }
  // Status 2 means unusable input; 1 is kept for a capture that was measured and failed.
  if (wav.rate == 0 || hertz == 0 || schedule.empty()) {
    std::cerr << "cannot read the capture or the schedule\n";
    return 2;
  }
  // Samples per millisecond, 48 at 48 kHz. Measured positions are in samples and the schedule is
  // in milliseconds, so comparisons go through this factor.
  const double perMs = wav.rate / 1000.0;
  const std::vector<double> envelope = toneEnvelope(wav.samples, double(wav.rate) / hertz);
  const double amplitude = steadyAmplitude(envelope);
  const std::vector<MeasuredTone> tones = findTones(envelope, amplitude);
  std::printf("capture: %.1f s at %d Hz, steady amplitude %.4f; %zu tones scheduled, %zu found\n",
              wav.samples.size() / double(wav.rate), wav.rate, amplitude, schedule.size(),
              tones.size());
  // Everything after this block indexes both lists with the same i, so the counts must agree
  // first.
  if (tones.size() != schedule.size()) {
    std::printf("FAIL: tone count differs (a hole splits a tone, a lost one is missing)\n");
    // Gaps shorter than every scheduled silence are holes.
    double shortest = 1e9;
    for (size_t i = 1; i < schedule.size(); ++i) {
      shortest = std::min(shortest,
                          schedule[i].startMs - schedule[i - 1].startMs - schedule[i - 1].lengthMs);
    }
    for (size_t i = 1; i < tones.size(); ++i) {
      const double gapMs = (tones[i].start - tones[i - 1].end) / perMs;
      // With a shortest silence of 60 ms, gaps under 54 ms are listed. If only one tone is
      // scheduled, shortest stays at 1e9 and every gap is listed.
      if (gapMs < 0.9 * shortest) {
        std::printf("  hole of %.2f ms at %.3f s\n", gapMs, tones[i - 1].end / wav.rate);
      }
    }
    return 1;
  }

  // Element lengths, grouped by scheduled length.
  double worstTone = 0, worstSilence = 0;
  std::vector<double> lengths;
  for (const Scheduled& s : schedule) lengths.push_back(s.lengthMs);
  // std::unique drops only neighbouring duplicates, hence the sort. The exact comparison below
  // works because these are copies of the schedule's own values.
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  std::printf("%10s %6s %14s %14s\n", "tone ms", "count", "min error", "max error");
  for (double ms : lengths) {
    double lo = 1e9, hi = -1e9;
    int count = 0;
    for (size_t i = 0; i < tones.size(); ++i) {
      if (schedule[i].lengthMs != ms) continue;
      // In samples; positive means the tone came out too long.
      const double error = tones[i].length() - ms * perMs;
      lo = std::min(lo, error), hi = std::max(hi, error), ++count;
      worstTone = std::max(worstTone, std::abs(error));
    }
    std::printf("%10.0f %6d %+11.3f sa %+11.3f sa\n", ms, count, lo, hi);
  }
  int movedSilences = 0;
  for (size_t i = 1; i < tones.size(); ++i) {
    // Starts at 0 and 180 ms with a first tone of 60 ms want a silence of 120 ms.
    const double want = (schedule[i].startMs - schedule[i - 1].startMs - schedule[i - 1].lengthMs);
    const double measured = tones[i].start - tones[i - 1].end;
    const double error = measured - want * perMs;
    worstSilence = std::max(worstSilence, std::abs(error));
    if (std::abs(error) > 1.0) {
      // Where the sound took up the device clock's difference.
      if (++movedSilences <= 8) {
        std::printf("  silence before tone %zu (%.3f s): %+.2f ms\n", i, schedule[i].startMs / 1000,
                    error / perMs);
      }
    }
  }
  std::printf("%d of %zu silences moved by more than a sample\n", movedSilences, tones.size() - 1);
  const double spanWant = schedule.back().startMs + schedule.back().lengthMs - schedule[0].startMs;
  // Only differences between positions enter, so any lead-in before the first tone cancels out.
  const double spanError = (tones.back().end - tones[0].start) / perMs - spanWant;
  // The device's drift as the span shows it: the silences together should
  // follow it all along, a little at a time.
  const double drift = spanError / spanWant;
  double worstBehind = 0, taken = 0;
  for (size_t i = 1; i < tones.size(); ++i) {
    const double want = (schedule[i].startMs - schedule[i - 1].startMs - schedule[i - 1].lengthMs);
    // A running sum of signed silence errors in samples, so opposite errors cancel here though not
    // in worstSilence.
    taken += tones[i].start - tones[i - 1].end - want * perMs;
    // At a drift of 50 ppm, a tone 10 s into the sequence is owed 0.00005 * 10000 * 48 = 24
    // samples at 48 kHz.
    const double owed = drift * (schedule[i].startMs - schedule[0].startMs) * perMs;
    worstBehind = std::max(worstBehind, std::abs(taken - owed));
  }
  std::printf(
      "device drift over the span %+.0f ppm; the silences' sum within %.3f samples of it all "
      "along\n",
      drift * 1e6, worstBehind);
  std::printf("worst tone error %.3f samples; worst silence error %.3f samples (%.3f ms)\n",
              worstTone, worstSilence, worstSilence / perMs);
  std::printf(
      "span first start to last end on the sink's clock: %.3f s, %+.3f ms from the sum of the "
      "schedule\n",
      spanWant / 1000, spanError);
  // Clean: the plateau of every tone steady (no hole, no doubling), the
  // silences empty, no step bigger than the sine itself makes.
  const double edge = 2.0 * perMs + double(wav.rate) / hertz;
  double plateauLow = 1e9, plateauHigh = 0, silencePeak = 0, steepest = 0;
  // Tones and samples both run forward in time, so one index that never goes back finds the
  // current tone in a single pass.
  size_t next = 0;
  for (size_t n = 1; n < wav.samples.size(); ++n) {
    const double at = static_cast<double>(n);
    while (next < tones.size() && tones[next].end + edge < at) ++next;
    // The margin widens the tone here and narrows it for the plateau. At 600 Hz and 48 kHz it is
    // 96 + 80 = 176 samples, so the rise and fall count neither as silence nor as plateau.
    const bool inTone = next < tones.size() && at > tones[next].start - edge;
    const bool onPlateau = inTone && at > tones[next].start + edge && at < tones[next].end - edge;
    if (onPlateau) {
      plateauLow = std::min(plateauLow, envelope[n] / amplitude);
      plateauHigh = std::max(plateauHigh, envelope[n] / amplitude);
    }
    if (!inTone) silencePeak = std::max(silencePeak, double(std::abs(wav.samples[n])));
    // Taken over the whole recording, edges and silences included, so a click counts wherever it
    // falls.
    steepest = std::max(steepest, double(std::abs(wav.samples[n] - wav.samples[n - 1])));
  }
  // The largest difference between neighbouring samples of a sine, reached around its zero
  // crossing: about 0.0785 times the amplitude for 600 Hz at 48 kHz.
  const double sineStep = 2 * amplitude * std::sin(std::numbers::pi * hertz / wav.rate);
  std::printf("plateau envelope %.4f to %.4f of the steady amplitude\n", plateauLow, plateauHigh);
  // Zero is handled apart because its logarithm is not finite. The temporary string lives until
  // printf returns, so its c_str stays valid.
  std::printf("peak in the silences: %s\n",
              silencePeak == 0 ? "digital silence"
                               : (std::to_string(20 * std::log10(silencePeak)) + " dBFS").c_str());
  std::printf("steepest step %.4f, %.3f times the sine's own\n", steepest, steepest / sineStep);
  // A silence peak of 1e-3 is -60 dBFS.
  const bool clean =
      plateauLow > 0.99 && plateauHigh < 1.01 && silencePeak < 1e-3 && steepest < 1.02 * sineStep;
  std::printf("%s\n", clean ? "clean" : "NOT CLEAN");
  // The drift figures are only printed; the status rests on the single worst errors, in samples,
  // and on the clean check.
  return worstTone <= 1.0 && worstSilence <= 1.0 && clean ? 0 : 1;
}
