/*
 * Checks the sine and rounding helpers against the standard library's results, at the values where
 * shortcuts go wrong.
 */
#include "machine/sound/sound_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tastenmeister {
namespace {

TEST(SoundMath, TheSineOfAnyTurnIsLibmsToWithin1e14) {
  double worst = 0;
  for (double turns = -3.0; turns <= 3.0; turns += 1.0 / 4099) {
    worst = std::max(worst, std::abs(sineOfTurns(turns) - std::sin(2 * std::numbers::pi * turns)));
  }
  EXPECT_LT(worst, 1e-14);
  // The quarter turns themselves, where the mirroring meets.
  EXPECT_LE(sineOfTurns(0.25), 1.0);
  EXPECT_NEAR(1.0, sineOfTurns(0.25), 1e-15);
  EXPECT_GE(sineOfTurns(0.75), -1.0);
  EXPECT_NEAR(-1.0, sineOfTurns(0.75), 1e-15);
  EXPECT_EQ(0.0, sineOfTurns(0.0));
}

TEST(SoundMath, RoundsAsLibmDoes) {
  // Adding 0.5 and rounding down fails on the last two: the sum for 0.49999999999999994 rounds to
  // 1, and for 4503599627370497 to the next even number.
  for (const double x : {-2.5, -2.4, -0.5, -0.2, 0.0, 0.2, 0.5, 2.4, 2.5, 1e12 + 0.5, 47999.5,
                         0.49999999999999994, 4503599627370497.0}) {
    EXPECT_EQ(std::llround(x), nearestWhole(x)) << x;
    EXPECT_EQ(static_cast<int64_t>(std::ceil(x)), wholeAtLeast(x)) << x;
  }
}

}  // namespace
}  // namespace tastenmeister
