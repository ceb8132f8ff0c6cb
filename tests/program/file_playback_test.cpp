#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/runtime_error.h"
#include "platform/key_codes.h"
#include "program/sending/file_playback.h"
#include "sim/child_process.h"
#include "sim/key_strings.h"
#include "sim/mode_rig.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

// One run of the mode on a file in the simulated platform's folder. Actions
// fire at the first tone of the n-th played byte, while it is being sounded.
class Playback {
 public:
  Playback() {
    rig.params.timeUnit = 10;
    rig.params.dot = 1;
    rig.params.dash = 3;
    rig.params.elementGap = 1;
    rig.params.letterGap = 3;
    rig.params.wordGap = 7;
    rig.params.punctuationPause = 5;
    rig.params.sentencePause = 9;
    rig.params.toneHz = 600;
    platform.onToneOn = [this](int) {
      auto action = actions_.find(playedCells());
      if (action == actions_.end()) return;
      auto run = std::move(action->second);
      actions_.erase(action);
      run();
    };
  }

  void during(int played, std::function<void()> action) { actions_[played] = std::move(action); }
  void pressDuring(int played, const std::string& codes) {
    during(played, [this, codes] { platform.keys(codes); });
  }

  void play(std::string_view bytes) {
    platform.files().write("text.txt", bytes);
    run("text.txt");
  }
  void run(std::string_view cp437Name) {
    runFilePlayback(rig.context, cp437Name);
    EXPECT_TRUE(actions_.empty()) << "an action never fired";
  }

  // The panel cells from (6, 7) on, as UTF-8, without the blanks at the end.
  std::string panelText() const {
    std::string text;
    for (int row = 7; row <= 22; ++row) text += cellsText(platform.screen(), row, 6, 75);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  SimPlatform platform;
  ModeRig rig{platform};

 private:
  int playedCells() const { return (rig.panel.y - 7) * 70 + rig.panel.x - 6; }
  std::map<int, std::function<void()>> actions_;
};

TEST(FilePlayback, SosIsShownAndSoundedAndTheModeReturnsAfterIt) {
  Playback run;
  run.platform.files().write("sos.txt", "SOS");
  run.run("sos.txt");  // no keys scripted: any wait for a key would end the script
  const TextScreen& screen = run.platform.screen();
  EXPECT_NE(std::string::npos, rowText(screen, 6).find("╡ Vorlesen: sos.txt ╞"));
  EXPECT_NE(
      std::string::npos,
      rowText(screen, 24).find("Mit <-/-> ein Wort zurück/vor, mit ↑/↓ einen Satz vor/zurück"));
  EXPECT_EQ("SOS", run.panelText());
  EXPECT_EQ(14, screen.at(6, 7).foreground);
  std::vector<int64_t> lengths;
  for (const Tone& tone : run.platform.tones()) lengths.push_back(tone.length);
  EXPECT_EQ((std::vector<int64_t>{10, 10, 10, 30, 30, 30, 10, 10, 10}), lengths);
  // S: 3 x (dot + gap) + letter gap; O: 3 x (dash + gap) + letter gap.
  EXPECT_EQ(90 + 150 + 90, run.platform.now());
  EXPECT_EQ('S', run.rig.lastPlayedChar);
}

// Where the program may open no more files, the message names that, not a
// missing file.
TEST(FilePlayback, WithNoFileLeftToOpenTheMessageSaysTooManyAreOpen) {
  Playback run;
  run.platform.files().write("text.txt", "sos");
  run.platform.keys("\r");
  const std::string row = resultInChild([&] {
    // The sanitizer checks a call's dynamic type once, through a pipe of its own.
    (void)run.rig.context.platform.screen();
    useUpFileDescriptors();
    run.run("text.txt");
    return rowText(run.platform.screen(), 23);
  });
  EXPECT_NE(std::string::npos, row.find("Zu viele offene Dateien !")) << row;
}

// A file of "e", a 4 GiB hole and " t", played straight through: the hole
// shows as the NUL bytes it reads as and takes no time, as one NUL byte
// would, and it is crossed without being read.
TEST(FilePlayback, AHoleIsCrossedWithoutReadingIt) {
  constexpr uint64_t kHole = uint64_t{4} << 30;
  Playback run;
  const std::filesystem::path path = run.platform.folder() / "loch.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(1, ::pwrite(fd, "e", 1, 0));
  ASSERT_EQ(2, ::pwrite(fd, " t", 2, static_cast<off_t>(1 + kHole)));
  struct stat status {};
  ::fstat(fd, &status);
  ::close(fd);
  if (static_cast<uint64_t>(status.st_blocks) * 512 > (64u << 20))
    GTEST_SKIP() << "the temporary folder's file system keeps no holes";
  Playback one;
  one.play(std::string("e\0 t", 4));

  const uint64_t before = bytesReadSoFar();
  run.run("loch.txt");

  EXPECT_LT(bytesReadSoFar() - before, uint64_t{4} << 20);
  EXPECT_EQ(one.platform.tones(), run.platform.tones());
  EXPECT_EQ('T', run.rig.lastPlayedChar);
  // The panel was filled and cleared many times over; the NUL bytes since the
  // last time stand before the space and the t.
  const uint64_t space = (1 + kHole) % (70 * 16);
  const TextScreen& screen = run.platform.screen();
  const auto cell = [&](uint64_t at) {
    return screen.at(6 + static_cast<int>(at % 70), 7 + static_cast<int>(at / 70)).glyph;
  };
  for (uint64_t at = 0; at < space; ++at) ASSERT_EQ(0, cell(at)) << at;
  EXPECT_EQ(' ', cell(space));
  EXPECT_EQ('t', cell(space + 1));
  EXPECT_EQ(' ', cell(space + 2));
}

TEST(FilePlayback, EmptyFileDrawsTheFrameAndReturnsAtOnce) {
  Playback run;
  run.play("");
  EXPECT_EQ(201, run.platform.screen().at(5, 6).glyph);
  EXPECT_EQ("", run.panelText());
  EXPECT_TRUE(run.platform.tones().empty());
  EXPECT_EQ(0, run.platform.now());
}

TEST(FilePlayback, NamesThatCannotBePlayedShowTheMessageUntilEnter) {
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path& folder)> prepare;
  };
  const std::vector<Case> cases = {
      {"fehlt.txt", {}},
      {"C:\\", {}},
      {"", {}},
      {"ordner", [](const auto& folder) { std::filesystem::create_directory(folder / "ordner"); }},
      {"rohr", [](const auto& folder) { ASSERT_EQ(0, ::mkfifo((folder / "rohr").c_str(), 0600)); }},
      {"/dev/null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    Playback run;
    if (c.prepare) c.prepare(run.platform.folder());
    run.platform.keys("x");
    run.platform.extendedKey(scan::kUp);
    run.platform.keys("\x1b\rz");
    run.run(c.name);
    const TextScreen& screen = run.platform.screen();
    EXPECT_EQ("Datei nicht gefunden !", cellsText(screen, 23, 30, 51));
    EXPECT_EQ(12, screen.at(30, 23).foreground);
    EXPECT_NE(201, screen.at(5, 6).glyph);
    EXPECT_EQ(1u, run.platform.keysLeft()) << "keys after Enter stay for the form";
    EXPECT_TRUE(run.platform.tones().empty());
  }
}

TEST(FilePlayback, NameIsConvertedToTheHostsUtf8Name) {
  Playback run;
  run.platform.files().write("Übung.txt", "E");
  run.run(utf8ToCp437("Übung.txt"));
  EXPECT_EQ("E", run.panelText());
}

struct Press {
  int during;  // the n-th played byte
  std::string keys;
};

struct JumpCase {
  std::string file;
  std::vector<Press> presses;
  std::string panel;  // every played byte in order, as UTF-8
};

TEST(FilePlayback, KeysJumpByWordsAndSentences) {
  const std::vector<JumpCase> cases = {
      // Word back: inside a word to its start, on its first letter to the word before.
      {"ab cd ef", {{5, kLeft}}, "ab cdcd ef"},
      {"ab cd ef", {{4, kLeft}}, "ab cab cd ef"},
      {"ab cd ef", {{1, kLeft}}, "aab cd ef"},
      {"ab cd ef", {{8, kLeft}}, "ab cd efef"},
      {"ab cd ef", {{8, kLeft + kLeft}}, "ab cd efecd ef"},
      {"ab cd ef", {{5, kLeft}, {6, kLeft}}, "ab cdcab cd ef"},
      // Word forward: on to the first letter of the next word, or to the end.
      {"ab cd ef", {{1, kRight}}, "acd ef"},
      {"ab cd ef", {{4, kRight}}, "ab cef"},
      {"ab cd ef", {{7, kRight}}, "ab cd e"},
      {"ab cd ef", {{8, kRight}}, "ab cd ef"},
      {"ab cd ef", {{1, kRight + kRight}}, "acef"},
      {"abc", {{1, kRight}}, "a"},
      // Sentences: only "." counts.
      {"ab. cd. ef", {{1, kUp}}, "a cd. ef"},
      {"ab. cd. ef", {{9, kUp}}, "ab. cd. e"},
      {"ab? cd! ef. gh", {{1, kUp}}, "a gh"},
      {"ab. cd. ef", {{10, kDown}}, "ab. cd. ef ef"},
      {"ab. cd. ef", {{6, kDown + kDown}}, "ab. cd ab. cd. ef"},
      {"ab. cd. ef", {{1, kDown}}, "aab. cd. ef"},
      // Plain capitals act as the arrows; other keys do nothing; Esc stops.
      {"ab cd ef", {{1, "M"}}, "acd ef"},
      {"ab cd ef", {{5, "K"}}, "ab cdcd ef"},
      {"ab. cd. ef", {{1, "H"}}, "a cd. ef"},
      {"ab. cd. ef", {{10, "P"}}, "ab. cd. ef ef"},
      {"ab cd ef", {{1, "kmph"}}, "ab cd ef"},
      {"ab cd ef", {{2, "\x1b"}}, "ab"},
      {"ab cd ef gh", {{1, "MM\x1b"}}, "ace"},
      // UTF-8 text jumps by its words; a character without CP437 form is
      // passed over and still the press goes further back.
      {"Grüße aus Köln", {{1, kRight}}, "Gaus Köln"},
      {"Grüße aus Köln", {{13, kLeft}}, "Grüße aus KölKöln"},
      {"ab \xF0\x9F\x98\x80"
       "cd ef",
       {{7, kLeft + kLeft}},
       "ab cd ecab cd ef"},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE("file \"" + c.file + "\", expecting \"" + c.panel + "\"");
    Playback run;
    for (const Press& press : c.presses) run.pressDuring(press.during, press.keys);
    run.play(c.file);
    EXPECT_EQ(c.panel, run.panelText());
    EXPECT_EQ(0u, run.platform.keysLeft());
  }
}

TEST(FilePlayback, LineBreakTakesTwoCellsAndNoTime) {
  Playback withBreak;
  withBreak.play("ab\r\ncd");
  Playback without;
  without.play("abcd");
  EXPECT_EQ("ab  cd", withBreak.panelText());
  EXPECT_EQ(without.platform.tones(), withBreak.platform.tones());
  EXPECT_EQ(without.platform.now(), withBreak.platform.now());
}

TEST(FilePlayback, Utf8TextPlaysAsItsCp437Characters) {
  Playback utf8;
  utf8.play("Grüße\xE2\x82\xAC!");  // the euro sign has no CP437 form
  Playback cp437;
  cp437.play(
      "Gr\x81\xE1"
      "e!");
  EXPECT_EQ("Grüße!", utf8.panelText());
  EXPECT_EQ(cp437.platform.tones(), utf8.platform.tones());
  EXPECT_EQ(cp437.platform.now(), utf8.platform.now());
}

TEST(FilePlayback, BinaryFilePlaysByteForByteInsideTheFrame) {
  Playback run;
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  run.play(bytes + bytes);
  const TextScreen& screen = run.platform.screen();
  EXPECT_EQ(2, run.platform.beeps());  // the two bells
  EXPECT_EQ(static_cast<uint8_t>(255), screen.at(6 + 511 % 70, 7 + 511 / 70).glyph);
  for (int row = 7; row <= 22; ++row) {
    EXPECT_EQ(186, screen.at(5, row).glyph) << "row " << row;
    EXPECT_EQ(186, screen.at(76, row).glyph) << "row " << row;
  }
  EXPECT_EQ(std::string(70, '\xCD'), screen.rowBytes(23).substr(5, 70));
}

TEST(FilePlayback, FileThatShrinksWhilePlayingIsAReadError) {
  Playback run;
  std::string bytes = "ab" + std::string(300'000, 'x');
  std::filesystem::path path = run.platform.files().write("lang.txt", bytes);
  run.during(1, [&] {
    std::filesystem::resize_file(path, 10);
    run.platform.keys("M");  // the jump reads past what is left
  });
  try {
    run.run("lang.txt");
    FAIL() << "no run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(100, error.number());
  }
}

TEST(FilePlayback, FileRemovedWhilePlayingPlaysToItsEnd) {
  Playback run;
  std::filesystem::path path = run.platform.files().write("weg.txt", "ab cd");
  run.during(1, [&] { std::filesystem::remove(path); });
  run.run("weg.txt");
  EXPECT_EQ("ab cd", run.panelText());
}

}  // namespace
}  // namespace tastenmeister
