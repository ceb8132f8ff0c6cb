#include "program/receiving/transcript_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/runtime_error.h"
#include "platform/key_codes.h"
#include "program/receiving/live_keying.h"
#include "sim/child_process.h"
#include "sim/mode_rig.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

// The framing lines at the simulated clock's start, 22.12.2026 10:00:00.
const std::string kStart = "***********   Sitzung am 22.12.2026, 10:0:0 Uhr   ***********\r\n";
const std::string kEnd = "*****   Ende der Sitzung am 22.12.2026, um 10:0:0 Uhr   *****\r\n";

// Buttons keyed from at (ms): "." 100 ms, "-" 300 ms, then a gap of 100, or
// 300 before " ", or 700 before "/". Returns the end of the last pause.
int64_t keyButtons(SimPlatform& platform, std::string_view text, int64_t at) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.' && text[i] != '-') continue;
    platform.button(1, true, at);
    at += text[i] == '-' ? 300 : 100;
    platform.button(1, false, at);
    char next = i + 1 < text.size() ? text[i + 1] : '.';
    at += next == ' ' ? 300 : next == '/' ? 700 : 100;
  }
  return at;
}

// Runs the live keying mode on platform.
void runMode(SimPlatform& platform) {
  ModeRig rig{platform};
  runLiveKeying(rig.context);
}

std::string logOf(const SimPlatform& platform) {
  return platform.files().read("morse.log");
}

TEST(TranscriptLog, LinesCarryTheDateAndTimeWithoutPadding) {
  EXPECT_EQ("***********   Sitzung am 7.3.1994, 9:5:3 Uhr   ***********\r\n",
            transcriptStartLine({1994, 3, 7, 1}, {9, 5, 3, 99}));
  EXPECT_EQ("*****   Ende der Sitzung am 7.3.1994, um 9:5:3 Uhr   *****\r\n",
            transcriptEndLine({1994, 3, 7, 1}, {9, 5, 3, 99}));
  EXPECT_EQ("*****   Ende der Sitzung am 31.12.2026, um 23:59:0 Uhr   *****\r\n",
            transcriptEndLine({2026, 12, 31, 4}, {23, 59, 0, 0}));
}

TEST(TranscriptLog, HoldsTheKeyedLettersBetweenItsLines) {
  // "l" is the first signal, SOS the next nine, the closing key the
  // eleventh: the catch-up puts the letters into the transcript before it
  // closes. The "l" adds a dot to the first S, or stands alone as E.
  struct Case {
    int64_t firstPress;  // ms after the "l"
    int64_t lastPause;   // ms before the closing key
    uint8_t closingKey;
    std::string letters;
    std::string endTime;
  };
  const Case cases[] = {
      {100, 300, 'l', "HOS", "9:5:6"},
      {300, 1000, key::kEsc, "ESOS ", "9:5:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    SimPlatform platform;
    platform.setClock({9, 5, 3, 0}, {1994, 3, 7, 1});
    platform.key('l', 0);
    int64_t lastRelease = keyButtons(platform, "... --- ...", c.firstPress) - 100;
    platform.key(c.closingKey, lastRelease + c.lastPause);
    if (c.closingKey != key::kEsc) platform.key(key::kEsc, lastRelease + c.lastPause + 5000);
    runMode(platform);
    EXPECT_EQ("***********   Sitzung am 7.3.1994, 9:5:3 Uhr   ***********\r\n" + c.letters +
                  "*****   Ende der Sitzung am 7.3.1994, um " + c.endTime + " Uhr   *****\r\n",
              logOf(platform));
  }
}

TEST(TranscriptLog, IsAddedAfterTheOldContents) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nothing: no file yet
    std::string keys;
    std::string kept;
  };
  const std::string as(200, 'a');
  const Case cases[] = {
      {"no file", std::nullopt, "ll", ""},
      {"two transcripts", std::nullopt, "llll", kStart + kEnd},
      {"extended keys with the scan code 108", std::nullopt, std::string("\0l\0l", 4), ""},
      {"\"L\" does nothing to it", std::nullopt, "LlLl", ""},
      {"old transcript", kStart + "SOS" + kEnd, "ll", kStart + "SOS" + kEnd},
      {"end-of-file mark", "alt\r\n\x1a", "ll", "alt\r\n"},
      {"cut from the first mark", "alt\x1a\r\n\x1a", "ll", "alt"},
      {"mark at the 128th byte from the end", as + "\x1a" + std::string(127, 'b'), "ll", as},
      {"mark before the last 128 bytes", as + "\x1a" + std::string(128, 'b'), "ll",
       as + "\x1a" + std::string(128, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimPlatform platform;
    if (c.before) platform.files().write("morse.log", *c.before);
    platform.keys(c.keys, 0);
    platform.key(key::kEsc, 1000);
    runMode(platform);
    EXPECT_EQ(c.kept + kStart + kEnd, logOf(platform));
  }
}

TEST(TranscriptLog, KeepsTheStartDateAcrossMidnight) {
  SimPlatform platform;
  platform.setClock({23, 59, 59, 50}, {2026, 12, 31, 4});
  platform.key('l', 0);
  platform.key('l', 1000);
  platform.key(key::kEsc, 2000);
  runMode(platform);
  EXPECT_EQ(
      "***********   Sitzung am 31.12.2026, 23:59:59 Uhr   ***********\r\n"
      "*****   Ende der Sitzung am 31.12.2026, um 0:0:0 Uhr   *****\r\n",
      logOf(platform));
}

// Looks at the transcript file each time the mode waits.
class WatchingPlatform : public SimPlatform {
 public:
  void idle() override {
    seen.push_back(files().read("morse.log"));
    SimPlatform::idle();
  }
  std::vector<std::string> seen;
};

TEST(TranscriptLog, EachCharacterIsInTheFileOnceShown) {
  WatchingPlatform platform;
  int64_t t = keyButtons(platform, "... --- ... ./", 1000);
  // The catch-up comes before the transcript starts; then E (the "l") and T.
  platform.key('l', t);
  t = keyButtons(platform, "-/", t + 300);
  platform.button(1, true, t);
  EXPECT_THROW(runMode(platform), ScriptEnded);
  const std::string start = "***********   Sitzung am 22.12.2026, 10:0:4 Uhr   ***********\r\n";
  // While the dash is held, and while the last signal is held.
  EXPECT_NE(platform.seen.end(),
            std::find(platform.seen.begin(), platform.seen.end(), start + "E"));
  ASSERT_FALSE(platform.seen.empty());
  EXPECT_EQ(start + "ET ", platform.seen.back());
}

TEST(TranscriptLog, AFailedFileStepEndsTheProgram) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> prepare;
    int number;
  };
  const Case cases[] = {
      {"cannot be created", [](const std::filesystem::path& file) { create_directory(file); }, 5},
      {"disk full", [](const std::filesystem::path& file) { create_symlink("/dev/full", file); },
       101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimPlatform platform;
    c.prepare(platform.folder() / "morse.log");
    platform.key('l', 0);
    platform.key(key::kEsc, 1000);
    try {
      runMode(platform);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(c.number, error.number());
      EXPECT_EQ("startTranscript", error.location());
    }
  }
}

TEST(TranscriptLog, FilesWithoutFullAccess) {
  using std::filesystem::perms;
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  // Read-only: it cannot be created anew, and stays as it was.
  SimPlatform readOnly(plainUserTempBase());
  std::filesystem::path file = readOnly.files().write("morse.log", "alt");
  std::filesystem::permissions(file, perms::owner_read | perms::group_read | perms::others_read);
  std::filesystem::permissions(readOnly.folder(), perms::all);
  readOnly.key('l', 0);
  EXPECT_EQ(5, exitCodeInChild(
                   [&] {
                     becomePlainUser();
                     runMode(readOnly);
                   },
                   "startTranscript"));
  EXPECT_EQ("alt", logOf(readOnly));
  // Write-only: added to, never emptied.
  SimPlatform writeOnly(plainUserTempBase());
  file = writeOnly.files().write("morse.log", "alt");
  std::filesystem::permissions(file, perms::owner_write | perms::group_write | perms::others_write);
  std::filesystem::permissions(writeOnly.folder(), perms::all);
  writeOnly.keys("ll", 0);
  writeOnly.key(key::kEsc, 1000);
  EXPECT_EQ(0, exitCodeInChild(
                   [&] {
                     becomePlainUser();
                     runMode(writeOnly);
                   },
                   "startTranscript"));
  EXPECT_EQ("alt" + kStart + kEnd, logOf(writeOnly));
}

// morse.log as a FIFO, and a reader of it that takes what the mode sends and
// goes away once it has seen leaveAfter.
class FifoReadingPlatform : public SimPlatform {
 public:
  explicit FifoReadingPlatform(std::string leaveAfter) : leaveAfter_(std::move(leaveAfter)) {
    ::mkfifo((folder() / "morse.log").c_str(), 0600);
  }
  ~FifoReadingPlatform() override { stopReading(); }
  FifoReadingPlatform(const FifoReadingPlatform&) = delete;
  FifoReadingPlatform& operator=(const FifoReadingPlatform&) = delete;

  void startReading() {
    reader_ = ::open((folder() / "morse.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  void idle() override {
    drain();
    if (reader_ >= 0 && !leaveAfter_.empty() && received.find(leaveAfter_) != std::string::npos)
      stopReading();
    SimPlatform::idle();
  }
  void drain() {
    char buffer[512];
    for (ssize_t n; reader_ >= 0 && (n = ::read(reader_, buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<size_t>(n));
  }
  std::string received;

 private:
  void stopReading() {
    if (reader_ >= 0) ::close(reader_);
    reader_ = -1;
  }
  std::string leaveAfter_;
  int reader_ = -1;
};

// A FIFO morse.log: the transcripts go to whoever reads it. Without a reader
// the transcript cannot start (access denied, as for a file that cannot be
// opened); a reader that goes away is a write error at the next line that
// finds it gone, or access denied at the next transcript. Nothing is lost
// without a word.
TEST(TranscriptLog, AFifoGivesItsReaderEveryTranscriptOrFailsLoudly) {
  struct Case {
    const char* what;
    bool reader;
    std::string leaveAfter;  // empty: the reader stays
    int code;
    const char* location;
    std::string received;
  };
  // The second transcript, a second later.
  const std::string start2 = transcriptStartLine({2026, 12, 22, 2}, {10, 0, 1, 0});
  const std::string end2 = transcriptEndLine({2026, 12, 22, 2}, {10, 0, 1, 0});
  const Case cases[] = {
      {"a reader that stays", true, "", 0, "", kStart + kEnd + start2 + end2},
      {"no reader", false, "", 5, "startTranscript", ""},
      {"the reader goes during the first transcript", true, kStart, 101, "endTranscript", kStart},
      {"the reader goes after the first transcript", true, kEnd, 5, "startTranscript",
       kStart + kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FifoReadingPlatform platform(c.leaveAfter);
    for (int64_t at : {0, 500, 1000, 1500}) platform.key('l', at);
    platform.key(key::kEsc, 2000);
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    // In a child, so that the reader is its own; SIGPIPE has its default
    // action there, which would end the child without an exit code.
    int code = exitCodeInChild(
        [&] {
          ::close(report[0]);
          ::signal(SIGPIPE, SIG_DFL);
          if (c.reader) platform.startReading();
          struct Report {
            FifoReadingPlatform& platform;
            int fd;
            ~Report() {
              platform.drain();
              (void)!::write(fd, platform.received.data(), platform.received.size());
            }
          } report_on_the_way_out{platform, report[1]};
          runMode(platform);
        },
        c.location);
    ::close(report[1]);
    std::string received;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.received, received);
  }
}

TEST(TranscriptLog, AFifoWithoutAReaderSaysSo) {
  FifoReadingPlatform platform("");
  platform.key('l', 0);
  try {
    runMode(platform);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(5, error.number());
    EXPECT_EQ("Datei \"" + (platform.folder() / "morse.log").string() + "\": niemand liest mit",
              error.detail());
  }
}

}  // namespace
}  // namespace tastenmeister
