#include "program/screen/text_panel.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

// Writing a byte many times at once leaves the panel, its cursor and the
// screen's cursor as the loop of single writes does: before the panel is
// full, exactly full, and after it was cleared once or many times.
TEST(TextPanel, WritingARunAtOnceLeavesWhatSingleWritesLeave) {
  struct Case {
    TextPanel start;
    uint64_t count;
  };
  const Case cases[] = {
      {{6, 7}, 0},    {{6, 7}, 1},    {{6, 7}, 70},  {{40, 12}, 100},  {{6, 7}, 1119},
      {{6, 7}, 1120}, {{7, 7}, 1119}, {{75, 22}, 1}, {{40, 12}, 1121}, {{40, 12}, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " from (" + std::to_string(c.start.x) + ", " +
                 std::to_string(c.start.y) + ")");
    SimPlatform one;
    SimPlatform many;
    TextPanel onePanel = c.start;
    TextPanel manyPanel = c.start;
    for (Platform* platform : {static_cast<Platform*>(&one), static_cast<Platform*>(&many)}) {
      platform->setTextColour(14);
      platform->gotoXY(6, 7);
      platform->write(std::string(70 * 16, 'x'));
    }
    for (uint64_t i = 0; i < c.count; ++i) {
      one.gotoXY(onePanel.x, onePanel.y);
      one.write(0);
      panelAdvance(one, onePanel);
    }
    panelWriteRepeated(many, manyPanel, 0, c.count);
    EXPECT_EQ(onePanel.x, manyPanel.x);
    EXPECT_EQ(onePanel.y, manyPanel.y);
    EXPECT_EQ(one.screen().cursorColumn(), many.screen().cursorColumn());
    EXPECT_EQ(one.screen().cursorRow(), many.screen().cursorRow());
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column)
        ASSERT_EQ(one.screen().at(column, row), many.screen().at(column, row))
            << "(" << column << ", " << row << ")";
    }
  }
}

}  // namespace
}  // namespace tastenmeister
