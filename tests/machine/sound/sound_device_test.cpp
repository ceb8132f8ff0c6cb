#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "audio_measure.h"
#include "machine/sound/sound.h"

namespace tastenmeister {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// SDL's disk driver writes the samples the program renders into a file. It
// is not paced like a sound card, so this checks samples, not pacing.
TEST(SoundOnTheDiskDriver, EveryToneIsAsLongAsAsked) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("tasten-sound-" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  struct Element {
    int hertz;
    int toneMs;
    int gapMs;
  };
  // A 0 ms tone and one above half the sample rate stay silent.
  const std::vector<Element> elements = {{2000, 1, 1},    {2000, 2, 3},   {2000, 7, 5},
                                         {2000, 0, 5},    {2000, 40, 40}, {30000, 50, 5},
                                         {2000, 455, 390}};
  const std::vector<double> heardMs = {1, 2, 7, 60, 455};
  {
    SoundOptions options;
    options.bufferFrames = 256;
    Sound sound(options);
    const std::optional<SoundDevice> device = sound.waitForDevice(seconds(10));
    ASSERT_TRUE(device);
    ASSERT_EQ("disk", device->driver);
    ASSERT_EQ(48000, device->sampleRate);
    ASSERT_EQ(1, device->channels);
    sound.reanchor();
    sound.advance(50);
    for (const Element& e : elements) {
      sound.toneOn(e.hertz);
      sound.advance(e.toneMs);
      sound.toneOff();
      // A tone switched on again at the instant it ended goes on unbroken.
      if (e.toneMs == 40) {
        sound.toneOn(e.hertz);
        sound.advance(20);
        sound.toneOff();
      }
      sound.advance(e.gapMs);
    }
    ASSERT_TRUE(sound.waitRendered(sound.advance(20), seconds(20)));
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples;
  float sample;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  std::filesystem::remove(file);

  const std::vector<MeasuredTone> tones = findTones(toneEnvelope(samples, 24.0), 0.5);
  ASSERT_EQ(heardMs.size(), tones.size());
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(heardMs[i] * 48, tones[i].length(), 0.05) << "tone " << i;
  }
}

// No device to be found, and the program's clock the test's own, so that
// how promptly the machine runs the test changes nothing.
class SoundWithoutADevice : public testing::Test {
 protected:
  static SoundOptions optionsOn(Clock::time_point& clock) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SoundOptions options;
    options.programClock = [&clock] { return clock; };
    return options;
  }
  void SetUp() override { EXPECT_FALSE(sound.waitForDevice(seconds(10))); }

  Clock::time_point now = Clock::now();
  Sound sound{optionsOn(now)};
};

TEST_F(SoundWithoutADevice, KeepsTheLogicalTimeline) {
  const Clock::time_point start = sound.advance(0);
  sound.toneOn(900);
  EXPECT_EQ(start + milliseconds(160000), sound.advance(160000));
  // The program goes on a lookahead before the end and wakes a little late.
  now += milliseconds(160000) - sound.lookahead() + milliseconds(5);
  sound.toneOff();
  // Waiting for a key never moves the timeline back, only up to now.
  sound.reanchor();
  EXPECT_EQ(start + milliseconds(160000), sound.advance(0));
  EXPECT_FALSE(sound.waitRendered(start, milliseconds(10)));
  // A hold-up longer than the lookahead starts the timeline again from now.
  now += milliseconds(160000) + seconds(3);
  sound.toneOn(900);
  EXPECT_EQ(now + milliseconds(40), sound.advance(40));
  sound.toneOff();
  now += seconds(1);
  sound.reanchor();
  EXPECT_EQ(now, sound.advance(0));
}

// More tones than the inbox keeps for a device that never takes them: the
// oldest are dropped and the timeline goes on as before.
TEST_F(SoundWithoutADevice, ALongPlaybackKeepsItsTimeline) {
  const Clock::time_point start = sound.advance(0);
  for (int element = 0; element < 200; ++element) {
    sound.toneOn(900);
    sound.advance(60);
    sound.toneOff();
    now = sound.advance(60);
  }
  EXPECT_EQ(start + milliseconds(200 * 120), sound.advance(0));
}

}  // namespace
}  // namespace tastenmeister
