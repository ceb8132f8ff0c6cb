#include "machine/sound/clock_steering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "machine/sound/device_clock.h"

namespace tastenmeister {
namespace {

const Clock::time_point kStart = Clock::time_point{} + std::chrono::seconds(100);

// A device 469 ppm fast whose rate was measured 50 ppm off, its position
// reported every 20 ms up to 2 ms late; the clock starts startAheadMs ahead
// of what is heard. Returns the most the clock stood off keepAheadMs ahead
// of the heard instant (either way) from fromS on.
double worstOffsetMs(double startAheadMs, double fromS, bool steer, double keepAheadMs = 0.0) {
  constexpr double kDevicePpm = 469, kMeasuredPpm = 419;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> late(0.0, 2.0);
  DeviceClock clock;
  ClockSteering steering;
  clock.setRate(kMeasuredPpm, kStart);
  double worst = 0;
  for (double ms = 0; ms < 600'000; ms += 20) {
    const Clock::time_point at = kStart + fromMs(ms);
    const double heardMs = -startAheadMs + ms * (1 + kDevicePpm * 1e-6);
    // The report is late, the instant it names is not.
    const double aheadMs = msOf(clock.toDevice(at) - kStart) - heardMs;
    if (ms >= fromS * 1000) worst = std::max(worst, std::abs(aheadMs - keepAheadMs));
    steering.observe(at + fromMs(late(random)), aheadMs, keepAheadMs);
    if (steer) clock.setRate(kMeasuredPpm + steering.ppm(), at);
  }
  return worst;
}

TEST(ClockSteering, HoldsTheClockOnWhatIsHeardForTenMinutes) {
  // Unsteered, 50 ppm add up to 30 ms in ten minutes.
  EXPECT_GT(worstOffsetMs(0.0, 0, false), 29.0);
  // Steered, the start's difference is gone within a minute and the rate
  // error leaves half a ms.
  EXPECT_LT(worstOffsetMs(7.0, 60, true), 1.0);
  EXPECT_LT(worstOffsetMs(-7.0, 60, true), 1.0);
  // A device that takes its samples 35 ms ahead: the clock stays 15 ms
  // ahead of what is heard, so that the stamps keep their room.
  EXPECT_LT(worstOffsetMs(7.0, 120, true, 15.0), 1.0);
}

TEST(ClockSteering, CorrectsGentlyAndNotAtAllWhileHeld) {
  ClockSteering steering;
  for (double ms = 0; ms <= 1200; ms += 20) steering.observe(kStart + fromMs(ms), 50.0);
  // A clock far ahead is slowed by no more than a sound card's drift.
  EXPECT_DOUBLE_EQ(-300.0, steering.ppm());
  steering.hold();
  EXPECT_DOUBLE_EQ(0.0, steering.ppm());
  // After a hold the first reports only settle.
  for (double ms = 2000; ms <= 2400; ms += 20) steering.observe(kStart + fromMs(ms), 1.0);
  EXPECT_DOUBLE_EQ(0.0, steering.ppm());
  for (double ms = 2420; ms <= 3200; ms += 20) steering.observe(kStart + fromMs(ms), 1.0);
  EXPECT_NEAR(-100.0, steering.ppm(), 1e-9);
}

}  // namespace
}  // namespace tastenmeister
