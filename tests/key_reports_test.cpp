#include "platform/real/morse_key/key_reports.h"

#include <gtest/gtest.h>

#include <string>

namespace tastenmeister {
namespace {

const std::string kMouseOn = "\x1b[?1000h\x1b[?1006h";
const std::string kMouseOff = "\x1b[?1006l\x1b[?1000l";
const std::string kQuery = "\x1b[?u";
const std::string kPush = "\x1b[>26u";
const std::string kPop = "\x1b[<u";

TEST(KeyReports, ATerminalThatAnswersGetsTheFlagsWhileTheKeyIsInUse) {
  KeyReports reports;
  EXPECT_EQ(kMouseOn + kQuery, reports.start());
  EXPECT_EQ(kMouseOff, reports.undo());
  EXPECT_EQ(kPush, reports.answered());
  EXPECT_EQ("", reports.answered());  // pushed once only
  EXPECT_EQ(kPop + kMouseOff, reports.undo());
  EXPECT_EQ(kMouseOn + kPush, reports.redo());
  EXPECT_EQ(kPop + kMouseOff, reports.stop());
  EXPECT_EQ("", reports.stop());
  EXPECT_EQ("", reports.undo());
  EXPECT_EQ("", reports.redo());
  // An answer that comes after the key went out of use changes nothing.
  EXPECT_EQ("", reports.answered());
}

TEST(KeyReports, ATerminalThatDoesNotAnswerGetsNoFlags) {
  KeyReports reports;
  EXPECT_EQ("", reports.stop());
  EXPECT_EQ(kMouseOn + kQuery, reports.start());
  EXPECT_EQ(kMouseOn, reports.redo());
  EXPECT_EQ(kMouseOff, reports.stop());
  // The next use asks again and knows nothing of an earlier answer.
  reports.start();
  reports.answered();
  reports.stop();
  EXPECT_EQ(kMouseOn + kQuery, reports.start());
  EXPECT_EQ(kMouseOff, reports.stop());
}

}  // namespace
}  // namespace tastenmeister
