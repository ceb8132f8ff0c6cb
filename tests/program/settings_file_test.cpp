/*
 * Loads and saves the settings file in a simulated platform's folder and compares the form and the
 * file's bytes. Loading puts the ten texts into the rows' defaultText and leaves value empty;
 * saving writes value. A test that saves therefore copies the defaults into the values first, as
 * drawing the form would. The later tests cover files that can't be opened and files far too large
 * to read whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/runtime_error.h"
#include "program/shell/form_setup.h"
#include "program/shell/settings_file.h"
#include "sim/child_process.h"
#include "sim/settings_texts.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> defaultsOf(const FormTable& form) {
  std::vector<std::string> texts;
  for (int row = 1; row <= kParameterRows; ++row) texts.push_back(form.row(row).defaultText);
  return texts;
}

// What the first drawForm does: every empty value takes its default.
void takeDefaultsAsValues(FormTable& form) {
  for (int row = 1; row <= kParameterRows; ++row) form.row(row).value = form.row(row).defaultText;
}

// The new file holds the built-in defaults, so the form looks the same as before the load. The
// folder listing shows that no helper file stays behind.
TEST(SettingsFile, FirstStartCreatesTheFileFromTheBuiltInDefaults) {
  SimPlatform platform;
  FormTable form = makeMainForm();
  const std::vector<std::string> builtIn = defaultsOf(form);

  loadSettings(platform, form);

  EXPECT_EQ(kDefaultFile, platform.files().read("morsinit.txt"));
  EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform.folder()));
  EXPECT_EQ(builtIn, defaultsOf(form));
  for (int row = 1; row <= kParameterRows; ++row) EXPECT_EQ("", form.row(row).value) << row;
}

TEST(SettingsFile, StartWithAFileTakesItsTextsUnchanged) {
  SimPlatform platform;
  // Ten lines, among them texts no field would want, such as an empty one and 99999: loading
  // checks no limits and keeps each at its place.
  const std::string file = utf8ToCp437("D:\\TEXTE\\MÜLL.TXT\r\n35.5\r\n0\r\n\r\n99999\r\n") +
                           "150\r\n250\r\n350\r\n450\r\n900\r\n";
  platform.files().write("morsinit.txt", file);
  FormTable form = makeMainForm();

  loadSettings(platform, form);

  EXPECT_EQ((std::vector<std::string>{utf8ToCp437("D:\\TEXTE\\MÜLL.TXT"), "35.5", "0", "", "99999",
                                      "150", "250", "350", "450", "900"}),
            defaultsOf(form));
  EXPECT_EQ("", form.row(2).value);
  // Loading leaves an existing file as it was, byte for byte.
  EXPECT_EQ(file, platform.files().read("morsinit.txt"));
}

TEST(SettingsFile, SaveWritesTheValuesAsTheyStandAndDropsExtraLines) {
  SimPlatform platform;
  platform.files().write("morsinit.txt", kDefaultFile + "extra\r\nlines\r\n");
  FormTable form = makeMainForm();
  loadSettings(platform, form);
  takeDefaultsAsValues(form);
  form.row(kSpeedRow).value = "50";
  // Row 5 still has a default text, yet the fifth line is saved empty: the value counts, not the
  // default.
  form.row(5).value = "";  // empty or out of limits, saved all the same

  saveSettings(platform, form);

  EXPECT_EQ("C:\\\r\n50\r\n35\r\n150\r\n\r\n150\r\n250\r\n350\r\n450\r\n900\r\n",
            platform.files().read("morsinit.txt"));
  EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform.folder()));
}

// Loading needs write access too, so a read-only file already stops the start. Both calls end with
// code 5.
TEST(SettingsFile, ReadOnlyFileStopsStartAndSaveWithAccessDenied) {
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  SimPlatform platform(plainUserTempBase());
  const fs::path file = platform.files().write("morsinit.txt", "D:\\\r\n50\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The folder itself would take a new file.
  fs::permissions(platform.folder(), fs::perms::all);
  FormTable form = makeMainForm();

  EXPECT_EQ(5, exitCodeInChild(
                   [&] {
                     // Root passes over permission bits, so the rights are dropped first. This
                     // happens in the child, and the test process keeps its own rights for the
                     // checks and the cleanup.
                     becomePlainUser();
                     loadSettings(platform, form);
                   },
                   "loadSettings"));
  // The load ran in the child and left this form untouched, so the values come from the built-in
  // defaults.
  takeDefaultsAsValues(form);
  EXPECT_EQ(5, exitCodeInChild(
                   [&] {
                     becomePlainUser();
                     saveSettings(platform, form);
                   },
                   "saveSettings"));
  EXPECT_EQ("D:\\\r\n50\r\n", platform.files().read("morsinit.txt"));
  EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform.folder()));
}

TEST(SettingsFile, MissingFolderGivesFileNotFound) {
  SimPlatform platform;
  fs::create_directory(platform.folder() / "gone");
  // The link's target lies in a folder that is removed next. Opening the file then fails, and it
  // can't be created either, while the platform's own folder still exists.
  fs::create_symlink("gone/morsinit.txt", platform.folder() / "morsinit.txt");
  fs::remove(platform.folder() / "gone");
  FormTable form = makeMainForm();

  try {
    loadSettings(platform, form);
    // Reached only if loadSettings returns; without it a missing error would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(2, error.number());
    EXPECT_EQ("loadSettings", error.location());
    EXPECT_EQ("Runtime error 2 at loadSettings.", std::string(error.what()));
    EXPECT_NE(std::string::npos, error.detail().find("morsinit.txt")) << error.detail();
  }
}

// Only what the ten lines need is read: ten lines followed by 10 GB (sparse)
// load at once, and a 1 MB first line is skipped without being kept.
TEST(SettingsFile, LoadReadsOnlyWhatTheTenLinesNeed) {
  SimPlatform platform;
  const fs::path file =
      platform.files().write("morsinit.txt", std::string(1 << 20, 'a') + "\r\n" + kNewFile);
  // The suffix makes the shift 64 bits wide; 10 << 30 doesn't fit a 32-bit int.
  fs::resize_file(file, 10ull << 30);
  FormTable form = makeMainForm();

  loadSettings(platform, form);

  // The long line takes the first place, so the texts of kNewFile move down by one and its tenth,
  // the pitch, is no longer read.
  std::vector<std::string> expected = {
      std::string(80, 'a'), "C:\\", "50", "35", "150", "30", "150", "250", "350", "450"};
  EXPECT_EQ(expected, defaultsOf(form));
}

// A gigabyte of NUL bytes (sparse) without a line end: the start reads no
// further than a bound far beyond any real settings file. The first text is
// its first 80 bytes, the rest empty, as with any file that ends early.
TEST(SettingsFile, LoadStopsAtABoundWithoutTheTenLines) {
  SimPlatform platform;
  const fs::path file = platform.files().write("morsinit.txt", "");
  fs::resize_file(file, 1ull << 30);
  FormTable form = makeMainForm();

  // The counter runs on over the whole process, so the difference around the call gives what this
  // load read.
  const uint64_t before = bytesReadSoFar();
  loadSettings(platform, form);
  const uint64_t read = bytesReadSoFar() - before;

  // The limit is 64 MiB, a sixteenth of the file.
  EXPECT_LT(read, 64u << 20);
  std::vector<std::string> expected(kParameterRows, "");
  // Built from a count, because a literal would end at its first NUL.
  expected[0] = std::string(80, '\0');
  EXPECT_EQ(expected, defaultsOf(form));
}

}  // namespace
}  // namespace tastenmeister
