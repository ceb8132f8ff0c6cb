#include "platform/type_ahead.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/key_codes.h"

namespace tastenmeister {
namespace {

std::string drain(TypeAhead& keys) {
  std::string codes;
  while (!keys.empty()) codes += static_cast<char>(keys.pop());
  return codes;
}

void paste(TypeAhead& keys, const std::string& text, int64_t nowMs = 0) {
  keys.pasteStarts();
  for (char c : text) keys.pasted(static_cast<uint8_t>(c), nowMs);
}

TEST(TypeAhead, APasteIsKeptWholeBehindTheKeysTypedBeforeIt) {
  TypeAhead keys;
  keys.typed('a', 0);
  keys.typedExtended(scan::kDown, 0);
  const std::string text(100, 'x');
  paste(keys, text);
  EXPECT_EQ(std::string("a") + '\0' + static_cast<char>(scan::kDown) + text, drain(keys));
}

TEST(TypeAhead, AKeyTypedDuringAPasteDropsItsRestAndStillFindsRoom) {
  TypeAhead keys;
  paste(keys, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ('a', keys.pop());
  // Only the next pasted key waited in the buffer, and it goes with the rest:
  // fifteen typed keys fill the buffer.
  for (char c : std::string("ABCDEFGHIJKLMNO")) {
    EXPECT_FALSE(keys.typed(static_cast<uint8_t>(c), 0));
  }
  // The rest of that paste, late as it may come, is dropped too; a new one is kept.
  keys.pasted('!', 0);
  EXPECT_EQ("ABCDEFGHIJKLMNO", drain(keys));
  paste(keys, "new");
  EXPECT_EQ("new", drain(keys));
}

TEST(TypeAhead, AKeyTypedDropsThePastedKeyWaitingBehindTypedOnes) {
  TypeAhead keys;
  keys.typedExtended(scan::kDown, 0);
  keys.typed('a', 0);
  paste(keys, "x");  // the paste's last key: only the buffer holds it
  EXPECT_EQ(key::kExtendedPrefix, keys.pop());
  EXPECT_FALSE(keys.typed(key::kEsc, 0));
  const std::string expected{static_cast<char>(scan::kDown), 'a', static_cast<char>(key::kEsc)};
  EXPECT_EQ(expected, drain(keys));
}

TEST(TypeAhead, KeysTypedIntoAFullBufferRingTheBellOnceASecond) {
  TypeAhead keys;
  for (int i = 0; i < 15; ++i) EXPECT_FALSE(keys.typed('k', 0));
  EXPECT_TRUE(keys.typed('d', 10));                  // dropped: the bell
  EXPECT_FALSE(keys.typedExtended(scan::kUp, 500));  // dropped, but the bell rang just now
  EXPECT_FALSE(keys.typed('d', 999));
  EXPECT_TRUE(keys.typed('d', 1010));
  EXPECT_EQ(std::string(15, 'k'), drain(keys));
  EXPECT_FALSE(keys.typed('e', 5000));  // room again: no bell
  EXPECT_EQ("e", drain(keys));
}

TEST(TypeAhead, APasteIsCutAt64KiBWithOneBell) {
  TypeAhead keys;
  keys.pasteStarts();
  int bells = 0;
  for (size_t i = 0; i < TypeAhead::kMaxPaste + 5000; ++i) {
    bells += keys.pasted(static_cast<uint8_t>('a' + i % 26), static_cast<int64_t>(i)) ? 1 : 0;
  }
  EXPECT_EQ(1, bells);
  std::string taken = drain(keys);
  ASSERT_EQ(TypeAhead::kMaxPaste, taken.size());
  EXPECT_EQ('a' + (TypeAhead::kMaxPaste - 1) % 26, taken.back());
  // Pastes that follow one another share the bound: the queue never grows past it.
  paste(keys, std::string(TypeAhead::kMaxPaste - 10, 'p'));
  paste(keys, std::string(100, 'q'));
  taken = drain(keys);
  EXPECT_EQ(TypeAhead::kMaxPaste, taken.size());
  EXPECT_EQ(std::string(10, 'q'), taken.substr(TypeAhead::kMaxPaste - 10));
}

}  // namespace
}  // namespace tastenmeister
