#include <linux/kd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sim/plain_user.h"
#include "virtual_console.h"

namespace tastenmeister {
namespace {

using std::chrono::milliseconds;

constexpr uint8_t kEscKey = 1;
constexpr uint8_t kLKey = 38;  // the key that types "l" in the US and the German keymap
constexpr uint8_t kLeftCtrl = 29;
constexpr uint8_t kRightCtrl = 97;
constexpr char kHelp[] = "[Esc] = Abbruch, [L] = Mitschrift";

// A key pressed and let go, as medium-raw mode sends it.
std::vector<uint8_t> tap(uint8_t code) {
  return {code, static_cast<uint8_t>(code | 0x80)};
}

#define SKIP_WITHOUT_CONSOLE()                                         \
  if (std::string why = VirtualConsole::unavailable(); !why.empty()) { \
    GTEST_SKIP() << "no test on a virtual console: " << why;           \
  }

// From the main screen into "Echtzeitmorsen", its keyboard in medium-raw mode.
void startLiveKeying(const VirtualConsole& console) {
  ASSERT_TRUE(console.waitForText("Tastenmeister V3.0")) << console.screenDump();
  EXPECT_EQ(console.modeBefore(), console.keyboardMode()) << "raw outside the mode";
  std::string down;
  for (int row = 1; row < 14; ++row) down += "\x1b[B";
  console.type(down);
  ASSERT_TRUE(console.waitFor([&] { return console.row(20).substr(7, 1) == ">"; }))
      << console.screenDump();
  console.type("\r");
  ASSERT_TRUE(console.waitForText(kHelp)) << console.screenDump();
  ASSERT_TRUE(console.waitForMode(K_MEDIUMRAW)) << console.keyboardMode();
}

// Keys a text with Left and Right Ctrl in turn: dots of 120 ms, dashes of
// 400 ms, 120 ms between the elements and 400 ms after each letter, far
// enough apart that a loaded machine does not change what they decode to.
void keyText(const VirtualConsole& console, const std::string& text) {
  static const std::map<char, std::string> kCodes = {
      {'p', ".--."}, {'a', ".-"}, {'r', ".-."}, {'i', ".."}, {'s', "..."}};
  int signal = 0;
  for (char letter : text) {
    const std::string& code = kCodes.at(letter);
    for (size_t i = 0; i < code.size(); ++i) {
      console.key(signal++ % 2 == 0 ? kLeftCtrl : kRightCtrl, code[i] == '.' ? 120 : 400,
                  i + 1 < code.size() ? 120 : 400);
    }
  }
}

TEST(ConsoleKeysOnAVirtualConsole, TheCtrlKeysKeyParisAndEscAndLWork) {
  SKIP_WITHOUT_CONSOLE();
  VirtualConsole console;
  startLiveKeying(console);
  // "l" opens the transcript and is the first signal, a dot of its own.
  console.type(tap(kLKey));
  std::this_thread::sleep_for(milliseconds(400));
  keyText(console, "paris");
  // The word gap, then "l": the pending S and a space, and the transcript's end.
  std::this_thread::sleep_for(milliseconds(1000));
  console.type(tap(kLKey));
  ASSERT_TRUE(console.waitFor([&] { return console.row(7).substr(5, 6) == "EPARIS"; }))
      << console.screenDump();
  console.type(tap(kEscKey));
  ASSERT_TRUE(console.waitForMode(console.modeBefore())) << console.keyboardMode();
  ASSERT_TRUE(console.waitFor([&] { return !console.shows(kHelp); })) << console.screenDump();
  // The form reads characters again.
  console.type("\x1b");
  ASSERT_TRUE(console.waitForExit());
  EXPECT_EQ(console.modeBefore(), console.keyboardMode());

  std::string log = console.readFile("morse.log").value_or("");
  EXPECT_EQ(0u, log.find("***********   Sitzung am ")) << log;
  EXPECT_NE(std::string::npos,
            log.find(" Uhr   ***********\r\nEPARIS *****   Ende der Sitzung am "))
      << log;
}

TEST(ConsoleKeysOnAVirtualConsole, TheKeyboardModeIsGivenBackOnEveryEnd) {
  SKIP_WITHOUT_CONSOLE();
  struct Case {
    const char* what;
    std::function<void(const VirtualConsole&)> end;
    milliseconds within;
  };
  const Case cases[] = {
      {"SIGTERM", [](const VirtualConsole& console) { console.signal(SIGTERM); },
       milliseconds(3000)},
      {"a hang-up", [](const VirtualConsole& console) { console.hangUp(); }, milliseconds(3000)},
      {"a run-time error: the transcript cannot be created",
       [](const VirtualConsole& console) {
         std::filesystem::create_directory(console.folder() / "morse.log");
         console.type(tap(kLKey));
       },
       milliseconds(3000)},
      {"SIGKILL, through the guardian",
       [](const VirtualConsole& console) { console.signal(SIGKILL); }, milliseconds(1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualConsole console;
    startLiveKeying(console);
    c.end(console);
    EXPECT_TRUE(console.waitForMode(console.modeBefore(), c.within)) << console.keyboardMode();
    EXPECT_TRUE(console.waitForExit());
  }
}

// Alt+F1 to F12 still switch consoles, and a Ctrl held at a switch counts as
// let go then: it keys a dot, not the dash it was held for.
TEST(ConsoleKeysOnAVirtualConsole, AltAndAFunctionKeySwitchConsolesAndAHeldCtrlIsLetGoThen) {
  SKIP_WITHOUT_CONSOLE();
  VirtualConsole console;
  const int before = console.foregroundBefore();
  if (console.number() > 12 || before < 1 || before > 12) {
    GTEST_SKIP() << "the consoles are beyond Alt+F12: " << console.number() << ", " << before;
  }
  auto altF = [](int number) {
    static constexpr uint8_t kFunctionKeys[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88};
    constexpr uint8_t kLeftAlt = 56;
    uint8_t function = kFunctionKeys[number - 1];
    return std::vector<uint8_t>{kLeftAlt, function, static_cast<uint8_t>(function | 0x80),
                                static_cast<uint8_t>(kLeftAlt | 0x80)};
  };
  startLiveKeying(console);
  keyText(console, "paris");
  std::this_thread::sleep_for(milliseconds(1000));
  console.type(std::vector<uint8_t>{kLeftCtrl});
  std::this_thread::sleep_for(milliseconds(100));
  console.type(altF(console.number()));
  ASSERT_TRUE(console.waitFor([&] { return console.foreground() == console.number(); }))
      << console.foreground();
  std::this_thread::sleep_for(milliseconds(600));
  console.type(std::vector<uint8_t>{kLeftCtrl | 0x80});
  std::this_thread::sleep_for(milliseconds(1000));
  console.type(tap(kLKey));
  ASSERT_TRUE(console.waitFor([&] { return console.row(7).substr(5, 7) == "PARIS E"; }))
      << console.screenDump();
  // And back, from the program's own console.
  console.type(altF(before));
  EXPECT_TRUE(console.waitFor([&] { return console.foreground() == before; }))
      << console.foreground();
  console.type(tap(kEscKey));
  EXPECT_TRUE(console.waitForMode(console.modeBefore())) << console.keyboardMode();
}

// gpm's mouse keys beside the Ctrl keys: the console puts its reports
// between the key codes.
TEST(ConsoleKeysOnAVirtualConsole, TheMouseKeysBesideTheCtrlKeys) {
  SKIP_WITHOUT_CONSOLE();
  VirtualConsole console;
  startLiveKeying(console);
  console.bringToFront();
  ASSERT_TRUE(console.waitFor([&] { return console.foreground() == console.number(); }));
  static const std::map<char, std::string> kCodes = {
      {'p', ".--."}, {'a', ".-"}, {'r', ".-."}, {'i', ".."}, {'s', "..."}};
  int signal = 0;
  for (char letter : std::string("paris")) {
    const std::string& code = kCodes.at(letter);
    for (size_t i = 0; i < code.size(); ++i) {
      const int held = code[i] == '.' ? 120 : 400;
      const int pause = i + 1 < code.size() ? 120 : 400;
      if (signal++ % 2 == 0) {
        console.mouse(0, true);
        std::this_thread::sleep_for(milliseconds(held));
        console.mouse(0, false);
        std::this_thread::sleep_for(milliseconds(pause));
      } else {
        console.key(kLeftCtrl, held, pause);
      }
    }
  }
  std::this_thread::sleep_for(milliseconds(1000));
  console.type(tap(kLKey));
  ASSERT_TRUE(console.waitFor([&] { return console.row(7).substr(5, 5) == "PARIS"; }))
      << console.screenDump();
  console.type(tap(kEscKey));
  EXPECT_TRUE(console.waitForMode(console.modeBefore())) << console.keyboardMode();
}

TEST(ConsoleKeysOnAVirtualConsole, AStopGivesTheModeBackAndTheContinueSetsItAgain) {
  SKIP_WITHOUT_CONSOLE();
  // Ctrl+Z's stop the program sees; SIGSTOP only its guardian does.
  for (int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(sigabbrev_np(stop));
    VirtualConsole console({.throughShell = true});
    ASSERT_TRUE(console.waitForShell()) << console.screenDump();
    console.type("./run.sh\r");
    startLiveKeying(console);
    console.signal(stop);
    ASSERT_TRUE(console.waitForMode(console.modeBefore())) << console.keyboardMode();
    // The shell has the console: it reads what is typed as ever.
    ASSERT_TRUE(console.waitForText("Stopped")) << console.screenDump();
    console.type("fg\r");
    ASSERT_TRUE(console.waitForMode(K_MEDIUMRAW)) << console.keyboardMode();
    console.type(tap(kEscKey));
    ASSERT_TRUE(console.waitForMode(console.modeBefore())) << console.keyboardMode();
    ASSERT_TRUE(console.waitFor([&] { return !console.shows(kHelp); })) << console.screenDump();
    console.type("\x1b");
    EXPECT_TRUE(console.waitForExit());
    console.type("exit\r");
  }
}

// A user without the right to configure terminals: only a process whose
// controlling terminal the console is may give its keyboard the mode back,
// whether the program is a job of the user's shell or the session's leader.
TEST(ConsoleKeysOnAVirtualConsole, ForAPlainUserTheModeIsGivenBackEvenAfterSigkill) {
  SKIP_WITHOUT_CONSOLE();
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  struct Case {
    const char* what;
    bool job;
    int signal;
  };
  for (const Case& c : {Case{"a job of a shell, SIGTERM", true, SIGTERM},
                        Case{"a job of a shell, SIGKILL", true, SIGKILL},
                        Case{"the session's leader, SIGKILL", false, SIGKILL}}) {
    SCOPED_TRACE(c.what);
    VirtualConsole console({.throughShell = c.job, .asPlainUser = true});
    if (c.job) {
      ASSERT_TRUE(console.waitForShell()) << console.screenDump();
      console.type("./run.sh\r");
    }
    startLiveKeying(console);
    console.signal(c.signal);
    EXPECT_TRUE(console.waitForMode(console.modeBefore(), milliseconds(1000)))
        << console.keyboardMode();
    EXPECT_TRUE(console.waitForExit());
    if (c.job) console.type("exit\r");
  }
}

}  // namespace
}  // namespace tastenmeister
