#include "program/receiving/keying_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tastenmeister {
namespace {

// One signal and the pause after it, in hundredths.
struct Keyed {
  int32_t signal;
  int32_t pauseAfter;
};

// Keying written as text: "." a dot of 10, "-" a dash of 30; after each
// element an element gap of 10, or a letter gap of 30 before " ", or a word
// gap of 70 before "/".
std::vector<Keyed> keyingOf(std::string_view text) {
  std::vector<Keyed> keyed;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.' && text[i] != '-') continue;
    char next = i + 1 < text.size() ? text[i + 1] : '.';
    keyed.push_back({text[i] == '-' ? 30 : 10, next == ' ' ? 30 : next == '/' ? 70 : 10});
  }
  return keyed;
}

// The signal under way at stamp lasts keyed[0].signal, then its pause passes
// and the next signal begins, and so on. Returns what each beginning showed.
std::vector<std::string> keyOn(KeyingDecoder& decoder, const std::vector<Keyed>& keyed,
                               int32_t& stamp) {
  std::vector<std::string> shown;
  for (const Keyed& k : keyed) {
    stamp += k.signal;
    decoder.signalEnds(stamp);
    stamp += k.pauseAfter;
    shown.push_back(decoder.signalStarts(stamp));
  }
  return shown;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

// A fresh decoder whose first signal begins at stamp.
KeyingDecoder started(int32_t stamp) {
  KeyingDecoder decoder;
  EXPECT_EQ("", decoder.signalStarts(stamp));
  return decoder;
}

// Calibrated on S O S E and a word gap (both thresholds 20); the eleventh
// signal is under way at stamp.
KeyingDecoder calibrated(int32_t& stamp) {
  KeyingDecoder decoder = started(stamp);
  EXPECT_EQ("SOSE ", joined(keyOn(decoder, keyingOf("... --- ... ./"), stamp)));
  return decoder;
}

TEST(KeyingDecoder, LearnsFromTenSignalsAndShowsThemAtTheEleventh) {
  int32_t stamp = 3600000;
  KeyingDecoder decoder = started(stamp);
  std::vector<std::string> shown = keyOn(decoder, keyingOf("... --- ... ./"), stamp);
  std::vector<std::string> expected(9, "");
  expected.push_back("SOSE ");
  EXPECT_EQ(expected, shown);
  EXPECT_EQ(20, decoder.dotDashThreshold());
  EXPECT_EQ(20, decoder.letterGapThreshold());
  EXPECT_EQ("", decoder.code());
}

TEST(KeyingDecoder, ALetterWhosePauseIsTooShortStaysInTheCode) {
  int32_t stamp = 0;
  KeyingDecoder decoder = started(stamp);
  EXPECT_EQ("SOS", joined(keyOn(decoder, keyingOf("... --- ... ."), stamp)));
  EXPECT_EQ(".", decoder.code());
  // The next dot joins it.
  EXPECT_EQ("I ", joined(keyOn(decoder, {{10, 61}}, stamp)));
  EXPECT_EQ("", decoder.code());
}

TEST(KeyingDecoder, LiveThresholdsAreExclusive) {
  struct Case {
    int32_t signal;
    int32_t pause;
    std::string shown;
    std::string code;
  };
  const Case cases[] = {
      {20, 20, "", "."},                       // as long as the threshold: a dot, and no letter yet
      {21, 20, "", "-"},                       // one longer: a dash
      {20, 21, "E", ""},                       // the pause one longer ends the letter
      {21, 21, "T", ""},   {10, 60, "E", ""},  // three letter gaps exactly: no space
      {10, 61, "E ", ""},                      // longer: the letter, then the space
      {10, 500, "E ", ""},                     // one space however long the pause
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.signal << " then " << c.pause);
    int32_t stamp = 0;
    KeyingDecoder decoder = calibrated(stamp);
    EXPECT_EQ(c.shown, joined(keyOn(decoder, {{c.signal, c.pause}}, stamp)));
    EXPECT_EQ(c.code, decoder.code());
  }
}

TEST(KeyingDecoder, CodesOutsideTheTableShowATilde) {
  struct Case {
    std::string_view keyed;
    std::string shown;
  };
  const Case cases[] = {
      {"...... ", "~"},    // six dots
      {"-------- ", "~"},  // longer than any entry
      {".-.-.- ", "~"},    // punctuation is not received
      {".-.- ", "~"},      // nor umlauts
      {"-.-.-- -----/", "~0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyed);
    int32_t stamp = 0;
    KeyingDecoder decoder = calibrated(stamp);
    EXPECT_EQ(c.shown, joined(keyOn(decoder, keyingOf(c.keyed), stamp)));
  }
}

TEST(KeyingDecoder, ReceiveTableHoldsTheLettersAndDigits) {
  EXPECT_EQ('A', codeToChar(".-"));
  EXPECT_EQ('Z', codeToChar("--.."));
  EXPECT_EQ('9', codeToChar("----."));
  EXPECT_EQ('0', codeToChar("-----"));
  EXPECT_EQ('~', codeToChar(""));
}

TEST(KeyingDecoder, AnOverlongCodeStopsGrowingAndShowsATilde) {
  int32_t stamp = 0;
  KeyingDecoder decoder = calibrated(stamp);
  keyOn(decoder, std::vector<Keyed>(300, {10, 10}), stamp);
  EXPECT_EQ(KeyingDecoder::kMaxCodeLength, decoder.code().size());
  EXPECT_EQ(12, decoder.signalCount());
  EXPECT_EQ("~ ", joined(keyOn(decoder, {{10, 100}}, stamp)));
}

TEST(KeyingDecoder, CalibrationWorksInSixteenBits) {
  struct Case {
    const char* what;
    int32_t signals[10];
    int32_t pauses[9];
    int16_t dotDash;
    int16_t letterGap;
  };
  const Case cases[] = {
      {"odd sums truncate",
       {10, 31, 31, 31, 31, 31, 31, 31, 31, 31},
       {9, 9, 9, 9, 9, 9, 9, 9, 40},
       20,
       24},
      // 40000 is kept as -25536; the largest counts as at least 0.
      {"long signal",
       {40000, 5, 5, 5, 5, 5, 5, 5, 5, 5},
       {10, 10, 10, 10, 10, 10, 10, 10, 10},
       -12765,
       10},
      // 30000 + 20001 wraps to -15535, halved toward zero.
      {"sum wraps",
       {30000, 20001, 20001, 20001, 20001, 20001, 20001, 20001, 20001, 20001},
       {1, 1, 1, 1, 1, 1, 1, 1, 1},
       -7767,
       1},
      {"negative lengths",
       {-40, -40, -40, -40, -40, -40, -40, -40, -40, -40},
       {-20, -20, -20, -20, -20, -20, -20, -20, -20},
       -20,
       -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t stamp = 0;
    KeyingDecoder decoder = started(stamp);
    std::vector<Keyed> keyed;
    for (int k = 0; k < 10; ++k) keyed.push_back({c.signals[k], k < 9 ? c.pauses[k] : 0});
    keyOn(decoder, keyed, stamp);
    EXPECT_EQ(c.dotDash, decoder.dotDashThreshold());
    EXPECT_EQ(c.letterGap, decoder.letterGapThreshold());
  }
}

TEST(KeyingDecoder, CatchUpComparesSixteenBitsLiveComparesThirtyTwo) {
  // 65546 hundredths keep 10 in their low 16 bits: too short in the
  // catch-up, a word gap when live.
  int32_t stamp = 0;
  KeyingDecoder decoder = started(stamp);
  std::vector<Keyed> keyed = keyingOf("... --- ... .");
  keyed.back().pauseAfter = 65546;
  EXPECT_EQ("SOS", joined(keyOn(decoder, keyed, stamp)));
  EXPECT_EQ("I ", joined(keyOn(decoder, {{10, 65546}}, stamp)));
}

TEST(KeyingDecoder, ThreeLetterGapsWrapInSixteenBits) {
  // A letter gap threshold of 11000 makes three of them -32536, so every
  // pause adds a space, in the catch-up and live alike.
  int32_t stamp = 0;
  KeyingDecoder decoder = started(stamp);
  EXPECT_EQ("          ", joined(keyOn(decoder, std::vector<Keyed>(10, {10, 11000}), stamp)));
  EXPECT_EQ(11000, decoder.letterGapThreshold());
  EXPECT_EQ(" ", joined(keyOn(decoder, {{10, 10}}, stamp)));
}

TEST(KeyingDecoder, ClockStampCountsHundredthsSinceMidnight) {
  EXPECT_EQ(0, clockStamp({0, 0, 0, 0}));
  EXPECT_EQ(3600000 + 5 * 6000 + 300 + 7, clockStamp({10, 5, 3, 7}));
  EXPECT_EQ(8639999, clockStamp({23, 59, 59, 99}));
}

TEST(KeyingDecoder, LengthsAcrossMidnightAreNegative) {
  struct Case {
    const char* what;
    TimeOfDay release;  // of the eleventh signal
    TimeOfDay press;    // of the twelfth
    std::string code;
  };
  const Case cases[] = {
      {"a long signal over midnight is a dot", {0, 0, 0, 50}, {0, 0, 0, 60}, "."},
      {"a long pause over midnight ends no letter", {23, 59, 54, 20}, {0, 0, 5, 0}, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t stamp = clockStamp({23, 59, 50, 0});
    KeyingDecoder decoder = calibrated(stamp);
    decoder.signalEnds(clockStamp(c.release));
    EXPECT_EQ("", decoder.signalStarts(clockStamp(c.press)));
    EXPECT_EQ(c.code, decoder.code());
  }
}

}  // namespace
}  // namespace tastenmeister
