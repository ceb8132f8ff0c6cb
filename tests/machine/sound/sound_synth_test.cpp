/*
 * Checks the samples a synth renders from tone switchings scheduled at fractional sample
 * positions. The tests queue their switchings first and then render, and each render call carries
 * on from the sample where the last one stopped. They cover the shape of the edges, independence
 * from buffer sizes, pitch changes within a tone and pitches that must stay silent.
 */
#include "machine/sound/tone_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tastenmeister {
namespace {

constexpr int kRate = 48000;
constexpr float kAmplitude = 0.5f;

std::vector<float> render(ToneSynth& synth, int frames) {
  std::vector<float> out(static_cast<size_t>(frames));
  synth.render(out.data(), frames);
  return out;
}

// Rises from 0 to 1 and is 0.5 at the centre. With a half width of 0 the first two returns catch
// every n, so the division by zero is never reached.
double raisedCosine(double n, double centre, double half) {
  if (n < centre - half) return 0.0;
  if (n >= centre + half) return 1.0;
  return 0.5 - 0.5 * std::cos(std::numbers::pi * (n - (centre - half)) / (2 * half));
}

// At a quarter of the sample rate the carrier is 0, 1, 0, -1, ...: every
// sample that is not a zero crossing shows the envelope itself.
TEST(ToneSynth, EdgesFollowARaisedCosineCentredOnTheInstant) {
  ToneSynth synth(kRate, kAmplitude);
  const double on = 1000.25, off = 3000.5, half = 96.0;
  synth.switchOn(on, half, kRate / 4);
  synth.switchOff(off, half);
  const std::vector<float> out = render(synth, 4000);
  int checked = 0;
  for (int n = 0; n < 4000; ++n) {
    const double expected = raisedCosine(n, on, half) * (1.0 - raisedCosine(n, off, half));
    const double shown = std::abs(out[n]) / kAmplitude;
    if (shown > 1e-6) {
      ASSERT_NEAR(expected, shown, 1e-6) << "sample " << n;
      ++checked;
    }
    if (n < on - half || n >= off + half) {
      ASSERT_EQ(0.0f, out[n]) << "sample " << n;
    }
  }
  // The tone spans about 2190 samples and every second one is a zero crossing, so some 1090 should
  // be compared; the bound keeps the test from passing on silence.
  EXPECT_GT(checked, 900);
}

TEST(ToneSynth, ChunkedRenderingEqualsOneGo) {
  auto schedule = [](ToneSynth& synth) {
    synth.switchOn(100.3, 96, 700);
    synth.switchOn(1500.7, 0, 1100);  // pitch change while sounding
    synth.switchOff(2600.1, 50);
    synth.switchOn(2800.9, 12, 700);
    synth.switchOff(2900.2, 12);
  };
  ToneSynth whole(kRate, kAmplitude);
  schedule(whole);
  const std::vector<float> expected = render(whole, 3300);

  ToneSynth pieces(kRate, kAmplitude);
  schedule(pieces);
  std::vector<float> joined;
  const int chunks[] = {1, 7, 256, 333, 97, 1024, 2, 480};
  // The sizes add up to 2200, so they come round again, and the last piece is cut from 1024 to the
  // 406 frames left of 3300.
  for (int i = 0; joined.size() < expected.size(); ++i) {
    const int frames =
        std::min<int>(chunks[i % 8], static_cast<int>(expected.size() - joined.size()));
    const std::vector<float> part = render(pieces, frames);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(expected, joined);
}

TEST(ToneSynth, PitchChangeWhileSoundingKeepsAmplitudeAndPhase) {
  ToneSynth synth(kRate, kAmplitude);
  synth.switchOn(0, 0, 600);
  synth.switchOn(1000, 96, 900);
  const std::vector<float> out = render(synth, 2000);
  // At 900 Hz the steepest step is about 0.059, while a break in phase could jump by up to 1.0.
  for (int n = 1; n < 2000; ++n) {
    ASSERT_LE(std::abs(out[n]), kAmplitude + 1e-6);
    // No jump bigger than the steepest step of the higher pitch.
    ASSERT_LE(std::abs(out[n] - out[n - 1]), kAmplitude * 2 * std::numbers::pi * 900 / kRate + 1e-4)
        << "sample " << n;
  }
}

TEST(ToneSynth, PitchesItCannotRenderAreSilent) {
  // Half the sample rate itself already counts as too high.
  for (int hertz : {0, -5, kRate / 2, 30000}) {
    ToneSynth synth(kRate, kAmplitude);
    synth.switchOn(10, 5, hertz);
    synth.switchOff(500, 5);
    for (float sample : render(synth, 600)) ASSERT_EQ(0.0f, sample) << hertz << " Hz";
  }
}

}  // namespace
}  // namespace tastenmeister
