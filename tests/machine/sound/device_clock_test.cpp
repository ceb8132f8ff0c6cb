/*
 * Checks the conversion between system time and a device's time. Each row sets its rates in order
 * of time, converts one system instant and then converts the result back. A new rate applies only
 * from the instant it is set, so time already run keeps the rate it ran at.
 */
#include "machine/sound/device_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace tastenmeister {
namespace {

const Clock::time_point kStart = Clock::time_point{} + std::chrono::seconds(100);

TEST(DeviceClock, RunsAtTheDevicesRateFromWhenItIsSetWithoutAJump) {
  struct Row {
    const char* what;
    std::vector<std::pair<double, double>> rates;  // ppm from the system's ms on
    double systemMs;
    double deviceMs;  // expected, from kStart
  };
  // In the last row 30 s at 400 ppm gain 12 ms and the next 30 s at 100 ppm gain 3 ms, hence
  // 60'015.
  const std::vector<Row> rows = {
      {"no rate measured: the system clock", {}, 60'000, 60'000},
      {"400 ppm fast from the start", {{400, 0}}, 60'000, 60'024},
      {"400 ppm slow", {{-400, 0}}, 60'000, 59'976},
      {"a rate set later counts from then", {{400, 10'000}}, 60'000, 60'020},
      {"a corrected rate keeps what was run", {{400, 0}, {100, 30'000}}, 60'000, 60'015},
  };
  for (const Row& row : rows) {
    DeviceClock clock;
    for (const auto& [ppm, fromMs_] : row.rates) {
      const Clock::time_point at = kStart + fromMs(fromMs_);
      const Clock::time_point before = clock.toDevice(at);
      clock.setRate(ppm, at);
      EXPECT_EQ(before, clock.toDevice(at)) << row.what;
    }
    const Clock::time_point system = kStart + fromMs(row.systemMs);
    const Clock::time_point device = clock.toDevice(system);
    EXPECT_NEAR(row.deviceMs, msOf(device - kStart), 1e-6) << row.what;
    // Back again to the nanosecond.
    EXPECT_LE(std::abs((clock.toSystem(device) - system).count()), 1) << row.what;
  }
}

}  // namespace
}  // namespace tastenmeister
