/*
 * Checks that a device's rate error is found from positions observed at late, jittery times. Each
 * row feeds one or more simulated streams to a single estimate, which has to carry what it learned
 * from one stream to the next.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/sound/drift_estimate.h"

namespace tastenmeister {
namespace {

constexpr int kRate = 48000;
const Clock::time_point kStart = Clock::time_point{} + std::chrono::seconds(100);

// A device seen every periodMs: its position as it runs ppm fast, each
// report up to jitterMs late.
struct Stream {
  double seconds;
  double ppm = 0;
  double periodMs = 20;
  double jitterMs = 0;
};

void feed(DriftEstimate& drift, const Stream& s, double startS, std::mt19937& random) {
  std::uniform_real_distribution<double> late(0.0, s.jitterMs);
  // Positions begin at zero in every stream; without the restart the fall back to zero would look
  // like a device running backwards.
  drift.restart();
  for (double ms = 0; ms < s.seconds * 1000; ms += s.periodMs) {
    const double at = ms + late(random);
    // The position belongs to the undelayed instant, so the jitter shows up only in the time of
    // the report.
    const double position = ms * kRate / 1000 * (1 + s.ppm * 1e-6);
    drift.observe(kStart + fromMs(1000 * startS + at), position);
  }
}

TEST(DriftEstimate, FindsTheDevicesRateAndNothingWhereThereIsNone) {
  struct Row {
    const char* what;
    std::vector<Stream> streams;
    double ppm;  // expected
    double within;
  };
  const std::vector<Row> rows = {
      {"too short to say anything", {{1.5, 800}}, 0, 0},
      {"a steady device", {{30, 0, 20, 0.3}}, 0, 0},
      {"a device 1300 ppm fast, callbacks late", {{20, 1300, 5.3, 1.5}}, 1300, 20},
      {"a device 250 ppm slow", {{20, -250, 20, 0.2}}, -250, 10},
      {"each stream starts its positions anew", {{4, 500, 20, 0.2}, {4, 500, 20, 0.2}}, 500, 40},
  };
  for (const Row& row : rows) {
    DriftEstimate drift(kRate);
    std::mt19937 random(3);
    double startS = 0;
    for (const Stream& s : row.streams) {
      feed(drift, s, startS, random);
      startS += s.seconds + 2;
    }
    // A tolerance of 0 demands exactly 0 ppm, even with reports up to 0.3 ms late.
    EXPECT_NEAR(row.ppm, drift.ppm(), row.within) << row.what;
  }
}

}  // namespace
}  // namespace tastenmeister
