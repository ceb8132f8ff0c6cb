/*
 * Checks how the latest resume delays decide whether a device counts as quick: with no delays it
 * does, and one late resume among three is forgiven, but a late one standing alone is not.
 */
#include "machine/sound/resume_delays.h"

#include <gtest/gtest.h>

#include <vector>

namespace tastenmeister {
namespace {

TEST(ResumeDelays, PausesSoonOnlyWhereResumesAreHeardAtOnce) {
  struct Row {
    const char* what;
    std::vector<double> delaysMs;
    bool quick;
  };
  // A delay of exactly 5 ms is still quick.
  const std::vector<Row> rows = {
      {"nothing known yet: a sound card rewinds", {}, true},
      {"a device that rewinds", {0.3, 0.2, 0.4}, true},
      {"the first resume waited for a block", {17.0}, false},
      {"one late resume among quick ones", {0.3, 21.0, 0.2}, true},
      {"two late of the last three", {0.3, 21.0, 15.0}, false},
      {"only the last three count", {25.0, 30.0, 0.3, 0.2, 0.4}, true},
      {"just within", {5.0}, true},
  };
  for (const Row& row : rows) {
    ResumeDelays delays;
    for (const double ms : row.delaysMs) delays.add(ms);
    EXPECT_EQ(row.quick, delays.quick()) << row.what;
  }
}

}  // namespace
}  // namespace tastenmeister
