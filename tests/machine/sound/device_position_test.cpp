/*
 * Checks the frontier computed from a device's reports. It starts from the heard sample, moves on
 * with the time since the last report, adds a margin and the largest lead that still counts, and
 * rounds up to a piece that lasts a whole number of microseconds. Reports go in oldest first, then
 * an optional settle, then the queries.
 */
#include "machine/sound/device_position.h"

#include <gtest/gtest.h>

#include <vector>

namespace tastenmeister {
namespace {

const Clock::time_point kStart = Clock::time_point{} + std::chrono::seconds(100);

// The sample being heard lies the lead behind the samples taken: 4800 taken with 144 ahead means
// 4656 is heard.
struct Report {
  double atMs;
  int64_t taken;
  double ahead;  // samples
};

TEST(DevicePosition, FrontierFromTheHeardSampleTheLargestLeadAndAWholeMicrosecond) {
  struct Row {
    const char* what;
    int rate;
    std::vector<Report> reports;
    bool settled;  // nothing sounds after the reports
    double nowMs;
    int64_t frontier;
  };
  // At 48 kHz the asked 3 ms are 144 samples and the margin 24; a whole
  // microsecond is 6 frames there, 441 at 44.1 kHz.
  const std::vector<Row> rows = {
      {"at the report", 48000, {{0, 4800, 144}}, false, 0, 4824},
      {"10 ms after it", 48000, {{0, 4800, 144}}, false, 10, 5304},
      {"rounded up to a whole microsecond", 48000, {{0, 4801, 144}}, false, 0, 4830},
      {"never less than the lead asked for",
       48000,
       {{0, 4800, 40}},
       false,
       0,
       4932},  // 4800 - 40 + 24 + 144, rounded up
      {"the largest lead seen while sounding",
       48000,
       {{0, 4800, 300}, {20, 5760, 100}},
       false,
       20,
       5988},  // 5760 - 100 + 24 + 300, rounded up
      {"in silence a recent large lead still counts",
       48000,
       {{0, 4800, 300}, {20, 5760, 100}},
       true,
       20,
       5988},  // 5760 - 100 + 24 + 300, rounded up
      {"in silence back to what was asked once the large lead is old",
       48000,
       {{0, 4800, 300},
        {20, 5760, 100},
        {40, 6720, 100},
        {60, 7680, 100},
        {80, 8640, 100},
        {100, 9600, 100},
        {120, 10560, 100},
        {140, 11520, 100},
        {160, 12480, 100},
        {180, 13440, 100},
        {200, 14400, 100}},
       true,
       200,
       14472},  // 14400 - 100 + 24 + 144, rounded up
      {"44.1 kHz: pieces of 441 frames", 44100, {{0, 4410, 132.3}}, false, 0, 4851},
  };
  for (const Row& row : rows) {
    DevicePosition position(row.rate, 3.0);
    EXPECT_FALSE(position.known());
    for (const Report& r : row.reports) position.update(kStart + fromMs(r.atMs), r.taken, r.ahead);
    // Once settled, an old lead lapses: the 300 reported at 0 ms still counts at 20 ms but no
    // longer at 200 ms.
    if (row.settled) position.settle();
    ASSERT_TRUE(position.known());
    EXPECT_EQ(row.reports.back().taken, position.consumed()) << row.what;
    EXPECT_DOUBLE_EQ(double(row.reports.back().taken) - row.reports.back().ahead, position.heard())
        << row.what;
    // In the 44.1 kHz row the lead cancels out and 4410 plus the margin is just over ten pieces of
    // 441, so eleven are due: 4851.
    EXPECT_EQ(row.frontier, position.frontier(kStart + fromMs(row.nowMs))) << row.what;
  }
}

}  // namespace
}  // namespace tastenmeister
