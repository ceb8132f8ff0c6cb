/*
 * Runs the whole program with Esc as its only key. It must return 0 and leave the farewell in row
 * 2, coloured 15 on 1, with row 3 back on background 0.
 */
#include <gtest/gtest.h>

#include "shell/program.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

TEST(Program, EscInTheFormEndsWithTheFarewellLine) {
  SimPlatform platform;
  platform.key(27);
  EXPECT_EQ(0, runProgram(platform));
  EXPECT_EQ("              Danke, dass Sie mit dem Tastenmeister morsen lernen!              ",
            rowText(platform.screen(), 2));
  EXPECT_EQ(1, platform.screen().at(1, 2).background);
  EXPECT_EQ(15, platform.screen().at(1, 2).foreground);
  EXPECT_EQ(0, platform.screen().at(1, 3).background);
}

}  // namespace
}  // namespace tastenmeister
