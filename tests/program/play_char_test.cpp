/*
 * Plays short texts through playChar on a simulated platform and compares the recorded tones and
 * the clock with sums of signs and gaps. The play helper carries the last character played from
 * one call to the next, because the wait for a space depends on it. Times are in milliseconds from
 * 0, so an end time is also the total length of a text.
 */
#include "program/sending/play_char.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/default_timing.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

// Each length is a number of steps times the time unit of 13 ms: a dot is 35 * 13 = 455, a
// sentence pause 450 * 13 = 5850.
constexpr int64_t kDot = 455, kDash = 1950, kElement = 390, kLetter = 1950, kWord = 3250,
                  kPunctuation = 4550, kSentence = 5850;

struct Played {
  std::vector<Tone> tones;
  int64_t end;
  uint8_t last;
};

// Each call has its own platform, so its clock starts at 0. playChar updates last, and the copy
// returned shows what the next character would follow.
Played play(const std::string& text, uint8_t last = 0, MorseParams params = kDefaultTiming) {
  SimPlatform platform;
  for (char c : text) playChar(platform, params, last, static_cast<uint8_t>(c));
  EXPECT_FALSE(platform.toneSounding());
  return {platform.tones(), platform.now(), last};
}

Tone dotAt(int64_t start) {
  return {900, start, kDot};
}
Tone dashAt(int64_t start) {
  return {900, start, kDash};
}

// The element gap follows the last element too, before the letter gap: E ends at 455 + 390 + 1950
// = 2795. Lower case plays as upper case and is also remembered so.
TEST(PlayChar, LettersSoundTheirElementsThenElementAndLetterGap) {
  EXPECT_EQ(std::vector<Tone>{dotAt(0)}, play("E").tones);
  EXPECT_EQ(kDot + kElement + kLetter, play("E").end);
  EXPECT_EQ(std::vector<Tone>{dashAt(0)}, play("T").tones);
  EXPECT_EQ(kDash + kElement + kLetter, play("T").end);
  EXPECT_EQ(play("E").tones, play("e").tones);
  EXPECT_EQ('E', play("e").last);
  std::vector<Tone> a = {dotAt(0), dashAt(kDot + kElement)};
  EXPECT_EQ(a, play("A").tones);
}

TEST(PlayChar, SilentCharactersStillBecomeTheLastPlayed) {
  Played accented = play("\x82");  // é has no code
  EXPECT_TRUE(accented.tones.empty());
  EXPECT_EQ(0, accented.end);
  EXPECT_EQ(0x82, accented.last);
}

// Pauses only: what a text of silent characters costs in ms.
struct PauseCase {
  const char* text;
  // Decides whether a space at the start of the text waits: a word gap after 'E', nothing after
  // another space.
  uint8_t lastBefore;
  int64_t end;
};

TEST(PlayChar, PausesOfSpacesAndPunctuation) {
  // Punctuation without a tone still gets this tail of 390 + 1950 = 2340 ms, so a comma takes 4550
  // + 2340 = 6890.
  const int64_t letterTail = kElement + kLetter;
  const PauseCase cases[] = {
      {" ", 'E', kWord},                                 // space after a letter
      {"  ", 'E', kWord},                                // a second space waits nothing
      {" ", ' ', 0},                                     //
      {",", 'E', kPunctuation + letterTail},             //
      {", ", 'E', kPunctuation + letterTail},            // no word gap after a comma
      {";", 'E', kPunctuation + letterTail},             //
      {"; ", 'E', kPunctuation + letterTail + kWord},    // but after a semicolon
      {".", 'E', kSentence + letterTail},                //
      {". ", 'E', kSentence + letterTail},               //
      {"! ", 'E', kSentence + letterTail},               //
      {"- ", 'E', kPunctuation + letterTail},            //
      {",\n ", 'E', kPunctuation + letterTail + kWord},  // the line feed is the last one played
      {" ", 0, kWord},                                   // the start value waits a word gap
  };
  for (const PauseCase& c : cases) {
    Played played = play(c.text, c.lastBefore);
    EXPECT_TRUE(played.tones.empty()) << c.text;
    EXPECT_EQ(c.end, played.end) << '"' << c.text << '"';
  }
}

TEST(PlayChar, UmlautsSoundTwoLettersAcrossAWordGap) {
  // ä: ".-", element gap, word gap, element gap, ".", element gap, letter gap.
  int64_t secondDot = kDot + kElement + kDash + kElement + kWord + kElement;
  // The second letter starts at 455 + 390 + 1950 + 390 + 3250 + 390 = 6825 ms.
  std::vector<Tone> a = {dotAt(0), dashAt(kDot + kElement), dotAt(secondDot)};
  for (const char* umlaut : {"\x84", "\x8e"}) {
    Played played = play(umlaut);
    EXPECT_EQ(a, played.tones);
    EXPECT_EQ(secondDot + kDot + kElement + kLetter, played.end);
  }
  std::vector<Tone> u = play("\x81").tones;  // ü: "..-" then "."
  ASSERT_EQ(4u, u.size());
  EXPECT_EQ(kDash, u[2].length);
  EXPECT_EQ(play("\x9a").tones, u);          // Ü
  std::vector<Tone> o = play("\x94").tones;  // ö: "---" then "."
  ASSERT_EQ(4u, o.size());
  EXPECT_EQ(kDot, o[3].length);
  std::vector<Tone> sharpS = play("\xe1").tones;  // ß: "..." then "..."
  ASSERT_EQ(6u, sharpS.size());
  // Three dots with their element gaps, the word gap and one more element gap: 1365 + 1560 + 3250
  // = 6175 ms.
  EXPECT_EQ(3 * kDot + 4 * kElement + kWord, sharpS[3].start);
}

TEST(PlayChar, LongWaitsAreNotCutAndZeroUnitIsSilentTime) {
  MorseParams slow = kDefaultTiming;
  slow.timeUnit = 20;
  slow.wordGap = 8000;
  // 8000 steps of 20 ms are 160,000 ms, more than 16 bits can hold.
  EXPECT_EQ(160'000, play(" ", 'E', slow).end);

  MorseParams fastest = kDefaultTiming;
  fastest.timeUnit = 0;
  Played played = play("A. ", 'E', fastest);
  EXPECT_EQ(0, played.end);
  // With a unit of 0 the dot and the dash are still recorded, each with length 0, and the clock
  // stands still.
  ASSERT_EQ(2u, played.tones.size());
  EXPECT_EQ(0, played.tones[0].length);
}

}  // namespace
}  // namespace tastenmeister
