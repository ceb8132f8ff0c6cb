#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "key_report_bytes.h"
#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

using std::chrono::milliseconds;

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";
const char kModeTitle[] = "╡ Echtzeitmorsen ╞";
// The form, back when the mode has ended (row 4 shows under the mode's frame).
bool formShown(const TerminalSession& session) {
  return !session.shows(kModeTitle) && session.shows("Eingabe der Morse-Parameter");
}
using report_bytes::kAnyKeyboardPush;
using report_bytes::kKeyboardPop;
using report_bytes::kKeyboardQuery;

// The Morse key's button as a terminal reports it going down and up.
struct Button {
  std::string down;
  std::string up;
  std::string repeat = "";  // sent every 50 ms while held, as key repeat does
};
Button mouseButton() {
  return {keys::mouse(0, true, 40, 12), keys::mouse(0, false, 40, 12)};
}
Button ctrlKey(bool right) {
  return {keys::ctrl(right, keys::Action::kPress), keys::ctrl(right, keys::Action::kRelease),
          keys::ctrl(right, keys::Action::kRepeat)};
}

// Presses and lets go of the button in real time: the decoder measures what
// it gets with the clock. Lengths in ms.
void key(TerminalSession& session, const Button& button, int signal, int pause) {
  session.type(button.down);
  for (int held = 0; held < signal; held += 50) {
    std::this_thread::sleep_for(milliseconds(std::min(50, signal - held)));
    if (!button.repeat.empty() && held + 50 < signal) session.type(button.repeat);
  }
  session.type(button.up);
  std::this_thread::sleep_for(milliseconds(pause));
}

// A letter as dots of 100 ms and dashes of 300 ms, elements 100 ms apart; the
// elements alternate between the two buttons given.
void keyLetter(TerminalSession& session, const std::string& code, int letterPause,
               const Button& first, const Button& second) {
  for (size_t i = 0; i < code.size(); ++i) {
    key(session, i % 2 == 0 ? first : second, code[i] == '.' ? 100 : 300,
        i + 1 < code.size() ? 100 : letterPause);
  }
}
void keyLetter(TerminalSession& session, const std::string& code, int letterPause,
               const Button& button = mouseButton()) {
  keyLetter(session, code, letterPause, button, button);
}

void leave(TerminalSession& session) {
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitFor([&] { return formShown(session); })) << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
}

TEST(LiveKeyingInTerminal, MouseKeyingIsDecodedAndTranscribed) {
  TerminalSession session;
  startLiveKeying(session);
  // "l" opens the transcript and is the first of the ten calibration signals,
  // a dot of almost no length in front of the first S, which makes it an H.
  session.type("l");
  keyLetter(session, "...", 300);
  keyLetter(session, "---", 300);
  keyLetter(session, "...", 300);
  keyLetter(session, ".", 700);
  keyLetter(session, "..", 300);  // I
  session.type("l");              // ends the pending I and the transcript
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 6) == "HOSE I"; }))
      << session.screenDump();
  leave(session);

  std::string log = session.readFile("morse.log").value_or("");
  EXPECT_EQ(0u, log.find("***********   Sitzung am ")) << log;
  EXPECT_NE(std::string::npos, log.find(" Uhr   ***********\r\nHOSE I*****   Ende der Sitzung am "))
      << log;
  EXPECT_TRUE(log.ends_with(" Uhr   *****\r\n")) << log;
}

// The kitty keyboard protocol: Left and Right Ctrl are the key, and every
// other key comes as the protocol's escape code, its release too.
TEST(LiveKeyingInTerminal, CtrlKeyingWhereTheTerminalSpeaksTheKeyboardProtocol) {
  SessionOptions options;
  options.answersKeyboardQuery = true;
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  EXPECT_EQ(std::string::npos, session.output().find(kKeyboardQuery));
  startLiveKeying(session);
  ASSERT_TRUE(session.waitFor([&] {
    return session.output().find(kAnyKeyboardPush) != std::string::npos;
  })) << "the flags were never pushed";

  // S, O, S, E, the word gap, and the next signal: "l", pressed and released.
  const Button left = ctrlKey(false), right = ctrlKey(true);
  keyLetter(session, "...", 300, left, right);
  keyLetter(session, "---", 300, right, left);
  keyLetter(session, "...", 300, left, right);
  keyLetter(session, ".", 700, right, left);
  session.type("\x1b[108u\x1b[108;1:3u");
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 5) == "SOSE "; }))
      << session.screenDump();
  // In the transcript: the "l"'s own dot as E, then N; "l" ends it.
  std::this_thread::sleep_for(milliseconds(300));
  keyLetter(session, "-.", 300, left, right);
  session.type("\x1b[108;;108u");
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 7) == "SOSE EN"; }))
      << session.screenDump();
  session.type("\x1b[27u");
  ASSERT_TRUE(session.waitFor([&] { return formShown(session); })) << session.screenDump();
  // Popped when the mode ended, after the push.
  EXPECT_GT(session.output().rfind(kKeyboardPop), session.output().rfind(kAnyKeyboardPush));
  EXPECT_EQ(0, session.mouseMode());
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());

  std::string log = session.readFile("morse.log").value_or("");
  EXPECT_NE(std::string::npos, log.find(" Uhr   ***********\r\nEN*****   Ende der Sitzung am "))
      << log;
}

// Every way out of the mode pops the flags while the program's screen still
// shows: the protocol keeps them for each screen apart.
TEST(LiveKeyingInTerminal, TheFlagsArePoppedOnEveryWayOut) {
  struct Case {
    const char* what;
    bool signal;  // else a run-time error: the transcript cannot be created
    ExitStatus status;
  };
  for (const Case& c : {Case{"a signal", true, ExitStatus::killedBy(SIGTERM)},
                        Case{"a run-time error", false, ExitStatus::exited(5)}}) {
    SCOPED_TRACE(c.what);
    SessionOptions options;
    options.answersKeyboardQuery = true;
    options.folders = {"morse.log"};
    TerminalSession session(options);
    startLiveKeying(session);
    ASSERT_TRUE(session.waitFor([&] {
      return session.output().find(kAnyKeyboardPush) != std::string::npos;
    })) << "the flags were never pushed";
    if (c.signal) {
      session.signal(SIGTERM);
    } else {
      session.type("\x1b[108;;108u");
    }
    ASSERT_EQ(c.status, session.waitForExit());
    expectTerminalGivenBack(session);
    const std::string& output = session.output();
    EXPECT_LT(output.rfind(kKeyboardPop), output.rfind("\x1b[?1049l"));
  }
}

// A terminal without the protocol (libvterm) gets its query and nothing
// more; mouse reports are on only while the mode runs.
TEST(LiveKeyingInTerminal, ATerminalWithoutTheProtocolGetsOnlyTheQuery) {
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  EXPECT_EQ(0, session.mouseMode());
  startLiveKeying(session);
  ASSERT_TRUE(session.waitFor([&] { return session.mouseMode() != 0; }));
  keyLetter(session, "...", 300);
  EXPECT_FALSE(session.waitFor([&] { return session.text(6, 7, 70) != std::string(70, ' '); },
                               milliseconds(300)))
      << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitFor([&] { return formShown(session); })) << session.screenDump();
  EXPECT_EQ(0, session.mouseMode());
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  EXPECT_NE(std::string::npos, session.output().find(kKeyboardQuery));
  EXPECT_EQ(std::string::npos, session.output().find(kAnyKeyboardPush));
  EXPECT_EQ(std::string::npos, session.output().find(kKeyboardPop));
}

// A quick tap over a slow line: its press and release in one write.
TEST(LiveKeyingInTerminal, APressAndItsReleaseInOneWriteAreOneSignal) {
  TerminalSession session;
  startLiveKeying(session);
  keyLetter(session, "...", 300);
  keyLetter(session, "---", 300);
  keyLetter(session, "...", 300);
  keyLetter(session, ".", 700);
  // S as three taps; the fourth ends it.
  const Button button = mouseButton();
  for (int pause : {100, 100, 300, 0}) {
    session.type(button.down + button.up);
    std::this_thread::sleep_for(milliseconds(pause));
  }
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 6) == "SOSE S"; }))
      << session.screenDump();
  leave(session);
}

}  // namespace
}  // namespace tastenmeister
