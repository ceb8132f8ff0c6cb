#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";
const char kFarewell[] =
    "              Danke, dass Sie mit dem Tastenmeister morsen lernen!              ";

enum class Brightness { kBrightCodes, kBold, kNoColours };

struct TerminalType {
  const char* term;
  bool alternateScreen;
  Brightness brightness;
};

// What the program makes of each terminfo entry: the entries with eight
// colours of families that know the bright codes get them, the Linux console
// and the unknown rest get bold, which they show bright.
const TerminalType kTypes[] = {
    {"xterm-256color", true, Brightness::kBrightCodes},
    {"xterm", true, Brightness::kBrightCodes},
    {"screen", true, Brightness::kBrightCodes},
    {"tmux", true, Brightness::kBrightCodes},
    {"linux", false, Brightness::kBold},
    {"ansi", false, Brightness::kBold},
    {"vt220", false, Brightness::kNoColours},
    {"vt100", false, Brightness::kNoColours},
};

void PrintTo(const TerminalType& type, std::ostream* os) {
  *os << "TERM=" << type.term;
}

class TerminalTypes : public testing::TestWithParam<TerminalType> {};

// A bright PC colour as the terminal shows it.
void expectBright(const TerminalType& type, const ScreenCell& cell, int colour, const char* what) {
  switch (type.brightness) {
    case Brightness::kBrightCodes:
      EXPECT_EQ(colour, cell.foreground) << what;
      EXPECT_FALSE(cell.bold) << what;
      break;
    case Brightness::kBold:
      EXPECT_EQ(colour - 8, cell.foreground) << what;
      EXPECT_TRUE(cell.bold) << what;
      break;
    case Brightness::kNoColours:
      EXPECT_EQ(7, cell.foreground) << what;
      break;
  }
}

TEST_P(TerminalTypes, DrawTheColoursAndEndAsTheTerminalAllows) {
  const TerminalType& type = GetParam();
  SessionOptions options;
  options.environment = {{"TERM", type.term}};
  TerminalSession session(options);
  // The whole form is drawn once the help lines of its first row show.
  ASSERT_TRUE(session.waitForText("Ungültige Zeichen werden übersprungen.", 24))
      << session.screenDump();
  EXPECT_EQ(type.alternateScreen, session.alternateScreen());
  expectBright(type, session.cell(10, 20), 9, "Echtzeitmorsen");
  expectBright(type, session.cell(33, 2), 14, "Orbix - Programme");

  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  expectTerminalGivenBack(session);
  // Padding is for the terminal's timing, never text.
  EXPECT_EQ(std::string::npos, session.output().find("$<")) << session.screenDump();

  if (type.alternateScreen) {
    // The shell's screen is back, the farewell printed on it.
    EXPECT_FALSE(session.shows(kTitle)) << session.screenDump();
    EXPECT_TRUE(session.shows(kFarewell)) << session.screenDump();
    return;
  }
  // The exit screen as drawn: only the farewell, on row 2, the prompt below.
  for (int row = 1; row <= session.rows(); ++row) {
    if (row != 2) {
      EXPECT_EQ(std::string(80, ' '), session.rowText(row)) << session.screenDump();
    }
  }
  EXPECT_EQ(kFarewell, session.rowText(2)) << session.screenDump();
  EXPECT_EQ(1, session.cursorColumn());
  EXPECT_EQ(3, session.cursorRow());
  if (type.brightness != Brightness::kNoColours) {
    // The letters are bright; the blanks around them may come as erased
    // cells in the row's colours (ncurses 6.5 draws them so), without bold.
    expectBright(type, session.cell(15, 2), 15, "farewell");
    for (int column : {1, 80}) {
      EXPECT_EQ(1, session.cell(column, 2).background) << column;
      EXPECT_EQ(0, session.cell(column, 3).background) << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, TerminalTypes, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TerminalType>& entry) {
                           std::string name = entry.param.term;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

TEST(TerminalTypes, StandardErrorGoesNowhereWhileTheScreenIsUp) {
  // Libraries (the sound server's client) write there, over the screen.
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  std::filesystem::path standardError =
      "/proc/" + std::to_string(session.pid()) + "/fd/" + std::to_string(STDERR_FILENO);
  EXPECT_EQ("/dev/null", std::filesystem::read_symlink(standardError).string());
  session.type(keys::kEsc);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
}

struct Refusal {
  const char* name;
  SessionOptions options;
  const char* says;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
  *os << refusal.name;
}

class NoTerminal : public testing::TestWithParam<Refusal> {};

// The program says why in German.
TEST_P(NoTerminal, IsRefusedAtOnce) {
  TerminalSession session(GetParam().options);
  expectRefusedAtOnce(session, GetParam().says);
}

SessionOptions withInputFromNull() {
  SessionOptions options;
  options.inputFromNull = true;
  return options;
}

SessionOptions withOutputToNull() {
  SessionOptions options;
  options.outputToNull = true;
  return options;
}

SessionOptions withTerm(const char* term) {
  SessionOptions options;
  options.environment = {{"TERM", term}};
  return options;
}

INSTANTIATE_TEST_SUITE_P(Ways, NoTerminal,
                         testing::Values(Refusal{"InputFromNull", withInputFromNull(), "ssh -t"},
                                         Refusal{"OutputToNull", withOutputToNull(), "ssh -t"},
                                         Refusal{"Dumb", withTerm("dumb"), "TERM=dumb"}),
                         [](const testing::TestParamInfo<Refusal>& way) { return way.param.name; });

}  // namespace
}  // namespace tastenmeister
