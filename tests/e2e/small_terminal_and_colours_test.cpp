// A terminal too small for the screen, and terminals that show the bright
// colours in ways of their own.
#include <signal.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

using std::chrono::milliseconds;

const char kNotice[] = "Bitte das Terminal auf mindestens 80 x 25 Zeichen vergrößern.";
const char kSettings[] = "C:\\\r\n35\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";

// The mouse button down for signal ms, then up for pause ms, in real time.
void keySignal(TerminalSession& session, int signal, int pause) {
  session.type(keys::mouse(0, true, 40, 12));
  std::this_thread::sleep_for(milliseconds(signal));
  session.type(keys::mouse(0, false, 40, 12));
  std::this_thread::sleep_for(milliseconds(pause));
}

// Dots of 100 ms, dashes of 300 ms, 100 ms apart.
void keyLetter(TerminalSession& session, const std::string& code, int letterPause) {
  for (size_t i = 0; i < code.size(); ++i) {
    keySignal(session, code[i] == '.' ? 100 : 300, i + 1 < code.size() ? 100 : letterPause);
  }
}

// A dash keyed while the notice is up counts for nothing, and what follows
// decodes as if the notice had never been there.
TEST(SmallTerminal, KeyingWhileTheNoticeIsUpCountsNothing) {
  TerminalSession session;
  startLiveKeying(session);
  session.resize(80, 24);
  ASSERT_TRUE(session.waitForText(kNotice)) << session.screenDump();
  keySignal(session, 300, 300);
  session.resize(80, 25);
  ASSERT_TRUE(session.waitForText("[Esc] = Abbruch", 24)) << session.screenDump();
  keyLetter(session, "...", 300);
  keyLetter(session, "---", 300);
  keyLetter(session, "...", 300);
  keyLetter(session, ".", 700);
  keyLetter(session, "...", 300);
  keyLetter(session, ".", 0);  // ends the last S
  ASSERT_TRUE(session.waitFor([&] { return session.text(6, 7, 6) != std::string(6, ' '); }))
      << session.screenDump();
  session.waitFor([&] { return session.text(6, 7, 6) == "SOSE S"; }, milliseconds(1000));
  EXPECT_EQ("SOSE S", session.text(6, 7, 6)) << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
}

// On a terminal that cannot grow (a VT100, tmux's status line) Ctrl+C is
// the way out, as SIGINT: nothing saved, the terminal back. The notice says so.
TEST(SmallTerminal, CtrlCEndsTheProgramWhileTheNoticeIsUp) {
  struct Case {
    const char* what;
    bool keyboardProtocol;  // in live keying, where Ctrl+C comes as the protocol's code
    const char* ctrlC;
  };
  for (const Case& c :
       {Case{"the form", false, "\x03"}, Case{"live keying, kitty protocol", true, "\x1b[99;5u"}}) {
    SCOPED_TRACE(c.what);
    SessionOptions options;
    options.files = {{"morsinit.txt", kSettings}};
    options.answersKeyboardQuery = c.keyboardProtocol;
    TerminalSession session(options);
    if (c.keyboardProtocol) {
      startLiveKeying(session);
      ASSERT_TRUE(session.waitFor([&] { return session.keyboardFlagDepth(true) == 1; }));
    } else {
      ASSERT_TRUE(session.waitForText("╡ Tastenmeister V3.0 ╞")) << session.screenDump();
    }
    session.resize(80, 24);
    ASSERT_TRUE(session.waitForText(kNotice)) << session.screenDump();
    // The notice's second line may come in a later write than its first.
    EXPECT_TRUE(session.waitForText("Strg+C beendet das Programm ohne zu speichern."))
        << session.screenDump();
    // Other keys wait for the screen; Esc would leave the form and save.
    session.type(keys::kDown);
    session.type(c.ctrlC);
    ASSERT_EQ(ExitStatus::killedBy(SIGINT), session.waitForExit());
    expectTerminalGivenBack(session);
    EXPECT_EQ(0, session.keyboardFlagDepth(true));
    EXPECT_EQ(kSettings, session.readFile("morsinit.txt"));
  }
}

// How often output erases cells (ECH, EL, ED) while bold is on: a terminal
// of eight colours shows bright text colours as bold, which the cells its
// erase commands clear do not get.
int erasesWhileBold(const std::string& output) {
  int erases = 0;
  bool bold = false;
  for (size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < output.size() &&
           (std::isdigit(static_cast<unsigned char>(output[end])) != 0 || output[end] == ';')) {
      ++end;
    }
    if (end >= output.size()) break;
    std::string parameters = output.substr(at + 2, end - at - 2);
    char command = output[end];
    if (command == 'm') {
      std::stringstream list(parameters.empty() ? "0" : parameters);
      for (std::string parameter; std::getline(list, parameter, ';');) {
        int value = parameter.empty() ? 0 : std::stoi(parameter);
        if (value == 0 || value == 22) bold = false;
        if (value == 1) bold = true;
      }
    } else if ((command == 'X' || command == 'K' || command == 'J') && bold) {
      ++erases;
    }
  }
  return erases;
}

// On the Linux console a blank cleared by an erase command loses the bold
// of a bright colour, and the cursor takes that dim colour: every bright
// cell is written, the form's, a value being typed and live keying's panel.
TEST(TerminalColours, BrightCellsAreWrittenNotErasedWhereBoldMakesThemBright) {
  for (const char* term : {"linux", "ansi"}) {
    SCOPED_TRACE(term);
    SessionOptions options;
    options.environment = {{"TERM", term}};
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForText("Ungültige Zeichen werden übersprungen.", 24))
        << session.screenDump();
    // The speed typed anew (its field blanked), and back to the first row.
    session.type(std::string(keys::kDown) + "40");
    ASSERT_TRUE(session.waitFor([&] { return session.text(32, 8, 3) == "40 "; }))
        << session.screenDump();
    session.type(keys::kUp);
    ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 7).text == ">"; }))
        << session.screenDump();
    startMode(session, 14);
    ASSERT_TRUE(session.waitForText("[Esc] = Abbruch", 24)) << session.screenDump();
    session.type(keys::kEsc);
    ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4)) << session.screenDump();
    session.type(keys::kEsc);
    ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
    EXPECT_EQ(0, erasesWhileBold(session.output()));
    EXPECT_TRUE(session.cell(15, 2).bold) << session.screenDump();
  }
}

// rxvt's own entry lists eight colours; its 256-colour entry (in Debian's
// ncurses-term, which the package depends on) sends the bright ones as
// their own codes, as rxvt shows them.
TEST(TerminalColours, AnEightColourRxvtGetsTheBrightCodes) {
  SessionOptions options;
  options.environment = {{"TERM", "rxvt"}};
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText("Ungültige Zeichen werden übersprungen.", 24))
      << session.screenDump();
  // Echtzeitmorsen in 9, the heading in 14.
  for (auto [column, row, colour] : {std::tuple{10, 20, 9}, std::tuple{33, 2, 14}}) {
    EXPECT_EQ(colour, session.cell(column, row).foreground) << column << ", " << row;
    EXPECT_FALSE(session.cell(column, row).bold) << column << ", " << row;
  }
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  expectTerminalGivenBack(session);
}

}  // namespace
}  // namespace tastenmeister
