// Pasting into the trainer in a terminal that marks pastes (bracketed paste):
// the paste arrives whole, and typing ahead stays bounded with a bell.
#include <gtest/gtest.h>

#include <string>

#include "key_report_bytes.h"
#include "platform/cp437.h"
#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";
const std::string kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";

TEST(PasteInTerminal, APathOfFortyCharactersPastedIntoTheFileFieldIsSavedWhole) {
  const std::string path = "/home/jörg/Kurse/Morsen/Übung_zwölf.text";
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  EXPECT_NE(std::string::npos, session.output().find(report_bytes::kBracketedPasteOn));
  session.type(kPasteStart + path + kPasteEnd);
  ASSERT_TRUE(session.waitForText(path, 7)) << session.screenDump();
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 8).text == ">"; }));
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  expectTerminalGivenBack(session);
  std::optional<std::string> settings = session.readFile("morsinit.txt");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(utf8ToCp437(path) + "\r\n", settings->substr(0, settings->find('\n') + 1));
  EXPECT_EQ(0, session.bells());
}

// A paste whose end marker never comes ends at the next key that only typing
// gives: the keys typed after it are bounded again, with the bell.
TEST(PasteInTerminal, AnUnclosedPasteEndsAtATypedKeyAndTypingAheadRingsTheBell) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  session.type(kPasteStart + "abc");
  ASSERT_TRUE(session.waitForText("abc", 7)) << session.screenDump();
  // Each step waits for the screen, so that no key of the test finds the buffer full.
  session.type(keys::kDown);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 8).text == ">"; }))
      << session.screenDump();
  session.type(keys::kUp);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 7).text == ">"; }))
      << session.screenDump();
  EXPECT_EQ(0, session.bells());
  session.type(std::string(30, 'x'));
  EXPECT_TRUE(session.waitFor([&] { return session.bells() > 0; })) << session.screenDump();
  ASSERT_TRUE(session.waitForText(std::string(15, 'x'), 7)) << session.screenDump();
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 8).text == ">"; }));
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit()) << session.screenDump();
  expectTerminalGivenBack(session);
}

// A terminal's strings introduced by one C1 byte, raw or in UTF-8, typed
// and pasted into "Datei:": none of their text arrives, the keys around them do.
TEST(PasteInTerminal, StringsOpenedByAC1ControlTypeNothing) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  session.type(
      "\x9d"
      "0;evil\x07"
      "a\x90q#0;1\x9c"
      "b\xc2\x9d"
      "0;evil\x07"
      "c");
  session.type(kPasteStart +
               "d\xc2\x9d"
               "52;c;ZXZpbA==\xc2\x9c"
               "ü" +
               kPasteEnd);
  ASSERT_TRUE(session.waitForText("abcdü", 7)) << session.screenDump();
  session.type(keys::kEnter);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 8).text == ">"; }));
  EXPECT_FALSE(session.shows("evil")) << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  std::optional<std::string> settings = session.readFile("morsinit.txt");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ("abcd\x81\r\n", settings->substr(0, settings->find('\n') + 1));
}

// Esc typed while a paste plays in "Eigene Zeichen" ends the mode after the
// letter sounding: no further pasted letter is shown or sounded.
TEST(PasteInTerminal, EscDuringAPasteEndsTypingAfterTheLetterSounding) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  startMode(session, 11);
  ASSERT_TRUE(session.waitForText("Buchstaben drücken", 6)) << session.screenDump();
  session.type(kPasteStart + std::string(40, 'e') + kPasteEnd);
  // An e takes 2.8 s at the default speed: the first is sounding when it shows.
  ASSERT_TRUE(session.waitFor([&] { return session.cell(6, 7).text == "e"; }))
      << session.screenDump();
  session.type(keys::kEsc);
  bool secondLetter = false;
  ASSERT_TRUE(session.waitFor([&] {
    secondLetter = secondLetter || session.cell(7, 7).text == "e";
    return !session.shows("Buchstaben drücken");
  })) << session.screenDump();
  EXPECT_FALSE(secondLetter);
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit()) << session.screenDump();
  expectTerminalGivenBack(session);
}

}  // namespace
}  // namespace tastenmeister
