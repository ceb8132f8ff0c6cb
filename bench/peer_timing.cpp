// The peer's tone and silence lengths, measured as the trainer's are: cwcp in
// its keyboard mode in a pseudo-terminal, a text typed well ahead of the
// sound (so its queue never waits for the typing), the null sink's monitor
// recorded, and every tone and silence compared with the nominal timing at
// 60 WPM (dot 20 ms, dash 3 dots, gaps of 1, 3 and 7 dots).
//
//   peer_timing run PREFIX [words]      records to PREFIX.raw, then measures
//   peer_timing analyse PREFIX [words]  measures PREFIX.raw again
//
// The text is "paris " words times (60, a minute of sound, unless given).
// Needs PULSE_SERVER pointing at bench/pulse-null-sink's server.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_measure.h"
#include "monitor_recorder.h"
#include "pty_subject.h"

using namespace tastenmeister;
using namespace bench;

namespace {

constexpr int kWpm = 60;
constexpr double kHertz = 1500;
constexpr double kPerMs = kMonitorRate / 1000.0;
constexpr double kDotMs = 1200.0 / kWpm;
constexpr int kLeadWords = 10;
constexpr int kShown = 30;
constexpr const char* kWord = "paris ";

// Dots and dashes of the letters the text may hold.
const char* codeOf(char c) {
  static const char* const kLetters[] = {".-",   "-...", "-.-.", "-..",  ".",    "..-.", "--.",
                                         "....", "..",   ".---", "-.-",  ".-..", "--",   "-.",
                                         "---",  ".--.", "--.-", ".-.",  "...",  "-",    "..-",
                                         "...-", ".--",  "-..-", "-.--", "--.."};
  return c >= 'a' && c <= 'z' ? kLetters[c - 'a'] : nullptr;
}

// What the text should sound like, in dots: each tone's length and the
// silence after it (the last one's is 0).
struct Nominal {
  int tone;
  int silence;
};

std::vector<Nominal> nominal(const std::string& text) {
  std::vector<Nominal> out;
  for (char c : text) {
    if (c == ' ') {
      if (!out.empty()) out.back().silence = 7;
      continue;
    }
    const char* code = codeOf(c);
    if (code == nullptr) continue;
    for (const char* s = code; *s != 0; ++s) out.push_back({*s == '.' ? 1 : 3, 1});
    out.back().silence = 3;
  }
  if (!out.empty()) out.back().silence = 0;
  return out;
}

std::string textOf(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += kWord;
  return text;
}

// The errors of one class of lengths, in samples.
struct Errors {
  std::vector<double> values;
  double mean() const {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / double(values.size());
  }
  double worst() const {
    double w = 0;
    for (double v : values) w = std::max(w, std::abs(v));
    return w;
  }
  // The largest distance from the class's own mean.
  double spread() const {
    const double m = mean();
    double w = 0;
    for (double v : values) w = std::max(w, std::abs(v - m));
    return w;
  }
  double median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
  // How many are within a sample of the median.
  size_t nearMedian() const {
    const double m = median();
    return static_cast<size_t>(std::count_if(values.begin(), values.end(),
                                             [m](double v) { return std::abs(v - m) <= 1; }));
  }
  // The standard deviation.
  double deviation() const {
    const double m = mean();
    double sum = 0;
    for (double v : values) sum += (v - m) * (v - m);
    return values.size() < 2 ? 0 : std::sqrt(sum / double(values.size() - 1));
  }
};

void printClass(const char* what, int dots, const Errors& e) {
  if (e.values.empty()) return;
  const double wantSamples = dots * kDotMs * kPerMs;
  const auto [lo, hi] = std::minmax_element(e.values.begin(), e.values.end());
  std::printf(
      "%-12s %4zu, nominal %3.0f ms: mean %8.3f ms, error mean %+8.2f sa (%+6.3f ms), min "
      "%+8.2f sa, max %+8.2f sa\n"
      "%-12s       around its mean within %7.2f sa (%.3f ms), sd %6.2f sa; %4zu within a "
      "sample of the median %+.2f sa\n",
      what, e.values.size(), dots * kDotMs, (wantSamples + e.mean()) / kPerMs, e.mean(),
      e.mean() / kPerMs, *lo, *hi, "", e.spread(), e.spread() / kPerMs, e.deviation(),
      e.nearMedian(), e.median());
}

// Where the envelope stops being above (or below) `level`, going from
// `from` in `step`.
double reach(const std::vector<double>& envelope, double from, int step, double level, bool above) {
  auto n = static_cast<long long>(from);
  const auto size = static_cast<long long>(envelope.size());
  while (n > 0 && n + 1 < size && (envelope[n] > level) == above) n += step;
  return static_cast<double>(n);
}

// The tone's shape: its edges from 10 % to 90 % of the amplitude, its length
// from 1 % up to 1 % down, and the carrier's frequency from the upward zero
// crossings on the plateau (the median over the tones, a hole aside).
void printShape(const std::vector<float>& samples, const std::vector<double>& envelope,
                double amplitude, const std::vector<MeasuredTone>& tones,
                const std::vector<Nominal>& want) {
  double rise = 0, fall = 0;
  Errors whole[2], hertz;
  for (size_t i = 0; i < tones.size(); ++i) {
    const MeasuredTone& tone = tones[i];
    rise += reach(envelope, tone.start, 1, 0.9 * amplitude, false) -
            reach(envelope, tone.start, -1, 0.1 * amplitude, true);
    fall += reach(envelope, tone.end, 1, 0.1 * amplitude, true) -
            reach(envelope, tone.end, -1, 0.9 * amplitude, false);
    whole[want[i].tone == 1 ? 0 : 1].values.push_back(
        reach(envelope, tone.end, 1, 0.01 * amplitude, true) -
        reach(envelope, tone.start, -1, 0.01 * amplitude, true));
    double first = -1, last = -1;
    int count = 0;
    for (auto n = static_cast<size_t>(tone.start + 5 * kPerMs);
         n + 1 < samples.size() && static_cast<double>(n) < tone.end - 5 * kPerMs; ++n) {
      if (samples[n] < 0 && samples[n + 1] >= 0) {
        const double at = static_cast<double>(n) + samples[n] / (samples[n] - samples[n + 1]);
        if (first < 0) first = at;
        last = at;
        ++count;
      }
    }
    if (count > 1) hertz.values.push_back(kMonitorRate * (count - 1) / (last - first));
  }
  const auto n = static_cast<double>(tones.size());
  std::printf(
      "edges from 10 %% to 90 %% of the amplitude: rise %.2f ms, fall %.2f ms (mean); from 1 %% "
      "up to 1 %% down: dot %.2f ms, dash %.2f ms (median); carrier %.2f Hz (median)\n",
      rise / n / kPerMs, fall / n / kPerMs, whole[0].median() / kPerMs, whole[1].median() / kPerMs,
      hertz.median());
}

// The tones as a listener hears them. cwcp starts its first tone after a
// burst of a few ms that falls from full amplitude (a click, no element of
// the text): pieces shorter than half a dot before the first tone are
// dropped. Where its stream ran dry, the sound stops dead in a tone and goes
// on later: pieces closer than half a dot are one tone with a hole, and each
// hole is shown.
std::vector<MeasuredTone> tonesOf(const std::vector<float>& samples,
                                  const std::vector<double>& envelope, double amplitude) {
  const double half = kDotMs * kPerMs / 2;
  std::vector<MeasuredTone> tones;
  for (const MeasuredTone& piece : findTones(envelope, amplitude)) {
    if (tones.empty() && piece.length() < half) {
      std::printf("before the first tone: a burst of %.2f ms at %.4f s (not counted)\n",
                  piece.length() / kPerMs, piece.start / kMonitorRate);
    } else if (!tones.empty() && piece.start - tones.back().end < half) {
      std::printf("a tone broken at %.4f s: pieces %.2f ms apart, joined\n",
                  tones.back().end / kMonitorRate, (piece.start - tones.back().end) / kPerMs);
      tones.back().end = piece.end;
    } else {
      tones.push_back(piece);
    }
  }
  // A hole: the sound stops dead, from more than a tenth of the amplitude
  // to digital silence (a tone's own fall ends near zero).
  int holes = 0;
  double holeSamples = 0;
  for (size_t n = 0; n + 2 < samples.size(); ++n) {
    if (std::abs(samples[n]) <= 0.1 * amplitude || samples[n + 1] != 0 || samples[n + 2] != 0) {
      continue;
    }
    size_t end = n + 1;
    while (end < samples.size() && samples[end] == 0) ++end;
    ++holes, holeSamples += double(end - n - 1);
    std::printf("hole at %.4f s: %.2f ms of silence in the sound\n", double(n) / kMonitorRate,
                double(end - n - 1) / kPerMs);
    n = end;
  }
  std::printf("%d holes, %.2f ms together\n", holes, holeSamples / kPerMs);
  return tones;
}

int analyse(const std::string& prefix, int words) {
  std::ifstream in(prefix + ".raw", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples;
  samples.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t s;
    std::memcpy(&s, &bytes[i], 2);
    samples.push_back(static_cast<float>(s) / 32768.0f);
  }
  const std::vector<Nominal> want = nominal(textOf(words));
  const std::vector<double> envelope = toneEnvelope(samples, kMonitorRate / kHertz);
  const double amplitude = steadyAmplitude(envelope);
  const std::vector<MeasuredTone> tones = tonesOf(samples, envelope, amplitude);
  std::printf("capture: %.1f s, steady amplitude %.4f; %zu tones expected, %zu found\n",
              double(samples.size()) / kMonitorRate, amplitude, want.size(), tones.size());
  if (tones.size() != want.size()) {
    std::printf("FAIL: tone count differs\n");
    for (size_t i = 0; i < tones.size() && i < 40; ++i) {
      std::printf("  tone %zu at %.4f s, %.2f ms\n", i, tones[i].start / kMonitorRate,
                  tones[i].length() / kPerMs);
    }
    return 1;
  }
  // Dots and dashes told apart by length first: a dash in a dot's place
  // means the recording is not the text.
  for (size_t i = 0; i < tones.size(); ++i) {
    const bool dash = tones[i].length() > 2 * kDotMs * kPerMs;
    if (dash != (want[i].tone == 3)) {
      std::printf("FAIL: tone %zu (%.2f ms) is not the text's\n", i, tones[i].length() / kPerMs);
      return 1;
    }
  }
  Errors dots, dashes, elementGaps, letterGaps, wordGaps;
  for (size_t i = 0; i < tones.size(); ++i) {
    (want[i].tone == 1 ? dots : dashes)
        .values.push_back(tones[i].length() - want[i].tone * kDotMs * kPerMs);
    if (i + 1 == tones.size()) break;
    const double silence = tones[i + 1].start - tones[i].end;
    const double error = silence - want[i].silence * kDotMs * kPerMs;
    (want[i].silence == 1   ? elementGaps
     : want[i].silence == 3 ? letterGaps
                            : wordGaps)
        .values.push_back(error);
  }
  // How far ahead each word was typed: before the word ahead of it has
  // ended, cwcp has it queued and the word gap is its own.
  std::ifstream typing(prefix + ".typed");
  double typedSample = 0, leastAhead = 1e18;
  size_t first = 0, least = 0;
  for (size_t k = 0; typing >> typedSample; ++k) {
    if (k > 0 && first > 0) {
      const double ahead = tones[first - 1].end - typedSample;
      if (ahead < leastAhead) leastAhead = ahead, least = k;
    }
    while (first < want.size() && want[first].silence != 7) ++first;
    ++first;
    if (first >= tones.size()) break;
  }
  if (leastAhead < 1e18) {
    std::printf("each word typed at least %.2f s before the word ahead of it ended (word %zu)\n",
                leastAhead / kMonitorRate, least + 1);
  }
  // Every length more than a sample from its class's median, where it was.
  int outliers = 0;
  for (size_t i = 0; i < tones.size(); ++i) {
    const Errors& tone = want[i].tone == 1 ? dots : dashes;
    const double toneError = tones[i].length() - want[i].tone * kDotMs * kPerMs;
    if (std::abs(toneError - tone.median()) > 1 && ++outliers <= kShown) {
      std::printf("  tone at %.4f s: %+.2f ms from its class's median\n",
                  tones[i].start / kMonitorRate, (toneError - tone.median()) / kPerMs);
    }
    if (i + 1 == tones.size()) break;
    const Errors& gap = want[i].silence == 1   ? elementGaps
                        : want[i].silence == 3 ? letterGaps
                                               : wordGaps;
    const double gapError = tones[i + 1].start - tones[i].end - want[i].silence * kDotMs * kPerMs;
    if (std::abs(gapError - gap.median()) > 1 && ++outliers <= kShown) {
      std::printf("  silence after %.4f s: %+.2f ms from its class's median\n",
                  tones[i].end / kMonitorRate, (gapError - gap.median()) / kPerMs);
    }
  }
  std::printf("%d lengths more than a sample from their class's median\n", outliers);
  std::printf("\n");
  printClass("dot", 1, dots);
  printClass("dash", 3, dashes);
  printClass("element gap", 1, elementGaps);
  printClass("letter gap", 3, letterGaps);
  printClass("word gap", 7, wordGaps);

  const double worstTone = std::max(dots.worst(), dashes.worst());
  const double worstInWord = std::max(elementGaps.worst(), letterGaps.worst());
  const double worstSilence = std::max(worstInWord, wordGaps.worst());
  std::printf("\nworst tone error %.2f samples (%.3f ms)\n", worstTone, worstTone / kPerMs);
  std::printf("worst silence error inside the words %.2f samples (%.3f ms)\n", worstInWord,
              worstInWord / kPerMs);
  std::printf("worst silence error, word gaps included %.2f samples (%.3f ms)\n", worstSilence,
              worstSilence / kPerMs);
  // Each tone's and each silence's spread around its class's own mean: how
  // steady the peer is, whatever its constant offset.
  const double steadyTone = std::max(dots.spread(), dashes.spread());
  const double steadySilence =
      std::max({elementGaps.spread(), letterGaps.spread(), wordGaps.spread()});
  std::printf(
      "around each class's own mean: tones within %.2f samples (%.3f ms), silences within %.2f "
      "samples (%.3f ms)\n",
      steadyTone, steadyTone / kPerMs, steadySilence, steadySilence / kPerMs);
  double spanDots = 0;
  for (const Nominal& n : want) spanDots += n.tone + n.silence;
  const double spanWantMs = spanDots * kDotMs;
  const double spanMs = (tones.back().end - tones.front().start) / kPerMs;
  std::printf(
      "span first start to last end: %.3f s on the sink's clock, %+.2f ms from the nominal "
      "%.3f s (%+.0f ppm)\n",
      spanMs / 1000, spanMs - spanWantMs, spanWantMs / 1000, (spanMs / spanWantMs - 1) * 1e6);
  // The word gaps' extra over the other silences' common offset, taken out
  // of the span: what is left is the rhythm's own error.
  const double extraMs = (wordGaps.mean() - elementGaps.mean()) / kPerMs;
  std::printf("span without the word gaps' extra %.3f ms each: %+.3f ms from the nominal\n",
              extraMs, spanMs - spanWantMs - double(wordGaps.values.size()) * extraMs);
  printShape(samples, envelope, amplitude, tones, want);
  // What cwcp keeps: each nominal length with its class's mean error.
  const double dotMs = kDotMs + dots.mean() / kPerMs;
  const double dashMs = 3 * kDotMs + dashes.mean() / kPerMs;
  std::printf(
      "cwcp's own lengths: dot %.3f ms, dash %.3f ms (%.3f dots), element gap %.3f ms, letter "
      "gap %.3f ms, word gap %.3f ms; dot plus element gap %.3f ms (nominal %.0f)\n",
      dotMs, dashMs, dashMs / dotMs, kDotMs + elementGaps.mean() / kPerMs,
      3 * kDotMs + letterGaps.mean() / kPerMs, 7 * kDotMs + wordGaps.mean() / kPerMs,
      dotMs + kDotMs + elementGaps.mean() / kPerMs, 2 * kDotMs);
  return 0;
}

void drainUntil(int master, Clock::time_point at) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now());
  drain(master, static_cast<int>(std::max<int64_t>(0, left.count())));
}

int run(const std::string& prefix, int words) {
  if (!peerInstalled()) {
    std::fprintf(stderr, "cwcp is not installed (bench/install-deps installs it)\n");
    return 1;
  }
  char dir[] = "/tmp/tasten-peer-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const Subject subject = peer();
  Recorder recorder;
  int master;
  const pid_t child = spawn(subject, dir, master);
  drain(master, 1000);
  for (const std::string& key : subject.toKeying) {
    if (!typeIn(master, key)) break;
    drain(master, 100);
  }
  drain(master, 500);
  // cwcp keeps up to 256 typed letters; a lead of kLeadWords words is typed
  // at once and then a word every nominal word's time (50 dots), which is
  // quicker than cwcp sounds one: its queue never waits for the typing and
  // never overflows.
  const std::string text = textOf(words);
  const Clock::time_point typed = Clock::now();
  const auto word = std::chrono::milliseconds(static_cast<int>(50 * kDotMs));
  std::vector<Clock::time_point> typedAt;
  for (int i = 0; i < words; ++i) {
    if (i >= kLeadWords) drainUntil(master, typed + (i - kLeadWords + 1) * word);
    typedAt.push_back(Clock::now());
    if (!typeIn(master, kWord)) break;
  }
  double dots = 0;
  for (const Nominal& n : nominal(text)) dots += n.tone + n.silence;
  drainUntil(master,
             typed + std::chrono::milliseconds(static_cast<int>(dots * kDotMs * 1.2) + 2000));
  const Clock::time_point done = Clock::now();
  leave(subject, master, child);
  recorder.stop();
  rmdir(dir);
  // Only the text's sound is kept: cwcp sounds a burst of its own when its
  // keyboard mode is entered and left. The blocks' arrival places the two
  // moments within a few ms, and the text starts well after the first.
  const std::vector<int16_t>& samples = recorder.samples();
  auto sampleAt = [&](Clock::time_point t) {
    const double s = std::chrono::duration<double>(t - recorder.timeOf(0)).count() * kMonitorRate;
    return std::clamp(static_cast<size_t>(std::max(0.0, s)), size_t{0}, samples.size());
  };
  const size_t from = sampleAt(typed - std::chrono::milliseconds(100));
  const size_t to = sampleAt(done);
  std::ofstream out(prefix + ".raw", std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data() + from),
            static_cast<std::streamsize>((to - from) * sizeof(int16_t)));
  out.close();
  std::ofstream typing(prefix + ".typed");
  for (Clock::time_point t : typedAt) typing << double(sampleAt(t)) - double(from) << "\n";
  typing.close();
  return analyse(prefix, words);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc >= 3) {
    const std::string mode = argv[1];
    const int words = argc > 3 ? std::atoi(argv[3]) : 60;
    if (words > 0 && mode == "run") return run(argv[2], words);
    if (words > 0 && mode == "analyse") return analyse(argv[2], words);
  }
  std::fprintf(stderr, "usage: peer_timing run|analyse PREFIX [words]\n");
  return 2;
}
