/*
 * Checks the bounded ring of keystrokes: how many fit, and how an extended key is counted once but
 * popped as two codes, the prefix and then the scan code.
 */
#include "platform/key_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/key_codes.h"

namespace tastenmeister {
namespace {

std::string drain(KeyBuffer& buffer) {
  std::string codes;
  while (!buffer.empty()) codes += static_cast<char>(buffer.pop());
  return codes;
}

TEST(KeyBuffer, HoldsFifteenKeystrokesAnExtendedKeyCountingAsOne) {
  KeyBuffer buffer;
  // Thirteen letters, the extended key and 'n' make fifteen keystrokes, yet sixteen codes come
  // out.
  for (char c : std::string("abcdefghijklm")) EXPECT_TRUE(buffer.push(static_cast<uint8_t>(c)));
  EXPECT_TRUE(buffer.pushExtended(scan::kUp));
  EXPECT_TRUE(buffer.push('n'));
  EXPECT_FALSE(buffer.push('o'));  // the sixteenth is dropped, as the PC drops it
  EXPECT_FALSE(buffer.pushExtended(scan::kDown));
  // The zero is appended as a char; inside the literal it would end the string early.
  EXPECT_EQ(std::string("abcdefghijklm") + '\0' + static_cast<char>(scan::kUp) + "n",
            drain(buffer));
}

TEST(KeyBuffer, AnExtendedKeyWaitsUntilBothCodesAreTaken) {
  KeyBuffer buffer;
  for (int i = 0; i < 14; ++i) buffer.push('x');
  buffer.pushExtended(scan::kLeft);
  for (int i = 0; i < 14; ++i) buffer.pop();
  EXPECT_EQ(key::kExtendedPrefix, buffer.pop());
  EXPECT_FALSE(buffer.empty());
  // With its prefix gone, the half-taken key still counts as a whole keystroke.
  EXPECT_EQ(1u, buffer.keystrokes());
  EXPECT_EQ(scan::kLeft, buffer.pop());
  EXPECT_TRUE(buffer.empty());
  // Taken keys make room again, round the ring.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(buffer.push('y'));
  EXPECT_FALSE(buffer.push('z'));
  EXPECT_EQ(std::string(15, 'y'), drain(buffer));
}

}  // namespace
}  // namespace tastenmeister
