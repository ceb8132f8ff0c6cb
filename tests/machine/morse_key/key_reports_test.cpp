#include "machine/morse_key/key_reports.h"

#include <gtest/gtest.h>

#include "e2e/key_report_bytes.h"

namespace tastenmeister {
namespace {

using report_bytes::kKeyboardPop;
using report_bytes::kKeyboardPush;
using report_bytes::kKeyboardQuery;
using report_bytes::kMouseOff;
using report_bytes::kMouseOn;

TEST(KeyReports, ATerminalThatAnswersGetsTheFlagsWhileTheKeyIsInUse) {
  KeyReports reports;
  EXPECT_EQ(kMouseOn + kKeyboardQuery, reports.start());
  EXPECT_EQ(kMouseOff, reports.undo());
  EXPECT_EQ(kKeyboardPush, reports.answered());
  EXPECT_EQ("", reports.answered());  // pushed once only
  EXPECT_EQ(kKeyboardPop + kMouseOff, reports.undo());
  EXPECT_EQ(kMouseOn + kKeyboardPush, reports.redo());
  EXPECT_EQ(kKeyboardPop + kMouseOff, reports.stop());
  EXPECT_EQ("", reports.stop());
  EXPECT_EQ("", reports.undo());
  EXPECT_EQ("", reports.redo());
  // An answer that comes after the key went out of use changes nothing.
  EXPECT_EQ("", reports.answered());
}

TEST(KeyReports, ATerminalThatDoesNotAnswerGetsNoFlags) {
  KeyReports reports;
  EXPECT_EQ("", reports.stop());
  EXPECT_EQ(kMouseOn + kKeyboardQuery, reports.start());
  EXPECT_EQ(kMouseOn, reports.redo());
  EXPECT_EQ(kMouseOff, reports.stop());
  // The next use asks again and knows nothing of an earlier answer.
  reports.start();
  reports.answered();
  reports.stop();
  EXPECT_EQ(kMouseOn + kKeyboardQuery, reports.start());
  EXPECT_EQ(kMouseOff, reports.stop());
}

}  // namespace
}  // namespace tastenmeister
