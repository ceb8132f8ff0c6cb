#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";
const char kSettings[] = "C:\\\r\n35\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";

// On the main screen: speed 50 typed into its field, then Esc, which saves.
void setSpeedTo50AndLeave(TerminalSession& session) {
  session.type(keys::kDown);
  session.type("50");
  session.type(keys::kDown);
  ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 9).text == ">"; }));
  session.type(keys::kEsc);
}

TEST(SettingsInTerminal, AReadOnlySettingsFileStopsTheStartWithTheRuntimeError) {
  if (!nobodyHasATempFolder()) GTEST_SKIP() << kNobodyHasNoFolder;
  SessionOptions options;
  options.files = {{"morsinit.txt", kSettings}};
  options.readOnly = {"morsinit.txt"};
  options.asNobody = true;
  TerminalSession session(options);
  ASSERT_EQ(ExitStatus::exited(5), session.waitForExit()) << session.screenDump();
  EXPECT_TRUE(session.shows("Runtime error 5 at loadSettings.")) << session.screenDump();
  EXPECT_FALSE(session.alternateScreen());
  EXPECT_TRUE(session.cursorVisible());
  EXPECT_EQ(kSettings, session.readFile("morsinit.txt"));
}

TEST(SettingsInTerminal, ASaveCutShortByAFileSizeLimitKeepsTheOldFile) {
  SessionOptions options;
  options.files = {{"morsinit.txt", kSettings}};
  options.fileSizeLimit = 20;
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  setSpeedTo50AndLeave(session);
  ASSERT_EQ(ExitStatus::exited(101), session.waitForExit()) << session.screenDump();
  EXPECT_TRUE(session.shows("Runtime error 101 at saveSettings.")) << session.screenDump();
  EXPECT_FALSE(session.alternateScreen());
  EXPECT_EQ(kSettings, session.readFile("morsinit.txt"));
}

// A writable settings file in a folder that takes no new file: the save
// writes it in place. (As root the program runs as a plain user here.)
TEST(SettingsInTerminal, AWritableFileInAReadOnlyFolderIsSaved) {
  if (!nobodyHasATempFolder()) GTEST_SKIP() << kNobodyHasNoFolder;
  SessionOptions options;
  options.files = {{"morsinit.txt", kSettings + std::string("not a setting\r\n")}};
  options.asNobody = true;
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
  std::filesystem::permissions(session.folder(), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
  setSpeedTo50AndLeave(session);
  ASSERT_EQ(ExitStatus::exited(0), session.waitForExit()) << session.screenDump();
  std::filesystem::permissions(session.folder(), std::filesystem::perms::all);
  EXPECT_EQ(std::string("C:\\\r\n50\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n"),
            session.readFile("morsinit.txt"));
}

// morse.log as a FIFO whose reader takes the first transcript's start line
// and goes: the line after it fails loudly, on a terminal given back, instead
// of the program ending by SIGPIPE without a word.
TEST(TranscriptInTerminal, AFifoReaderThatGoesIsAWriteError) {
  SessionOptions options;
  options.fifos = {"morse.log"};
  options.files = {{"morsinit.txt", kSettings}};
  TerminalSession session(options);
  int reader = open((session.folder() / "morse.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  startLiveKeying(session);
  session.type("l");
  std::string got;
  ASSERT_TRUE(session.waitFor([&] {
    char buffer[256];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
    return got.find("Uhr   ***********\r\n") != std::string::npos;
  })) << got;
  close(reader);
  session.type("l");
  ASSERT_EQ(ExitStatus::exited(101), session.waitForExit()) << session.screenDump();
  expectTerminalGivenBack(session);
  EXPECT_TRUE(session.shows("Runtime error 101 at endTranscript.")) << session.screenDump();
  EXPECT_TRUE(session.shows("niemand liest mehr mit")) << session.screenDump();
}

}  // namespace
}  // namespace tastenmeister
