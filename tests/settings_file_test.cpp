#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/runtime_error.h"
#include "shell/form_setup.h"
#include "shell/settings_file.h"
#include "sim/child_process.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

namespace fs = std::filesystem;

const std::string kDefaultFile =
    "C:\\\r\n35\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";

std::vector<std::string> defaultsOf(const FormTable& form) {
  std::vector<std::string> texts;
  for (int row = 1; row <= kParameterRows; ++row) texts.push_back(form.row(row).defaultText);
  return texts;
}

// What the first drawForm does: every empty value takes its default.
void takeDefaultsAsValues(FormTable& form) {
  for (int row = 1; row <= kParameterRows; ++row) form.row(row).value = form.row(row).defaultText;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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
  const std::string file = utf8ToCp437("D:\\TEXTE\\MÜLL.TXT\r\n35.5\r\n0\r\n\r\n99999\r\n") +
                           "150\r\n250\r\n350\r\n450\r\n900\r\n";
  platform.files().write("morsinit.txt", file);
  FormTable form = makeMainForm();

  loadSettings(platform, form);

  EXPECT_EQ((std::vector<std::string>{utf8ToCp437("D:\\TEXTE\\MÜLL.TXT"), "35.5", "0", "", "99999",
                                      "150", "250", "350", "450", "900"}),
            defaultsOf(form));
  EXPECT_EQ("", form.row(2).value);
  EXPECT_EQ(file, platform.files().read("morsinit.txt"));
}

TEST(SettingsFile, SaveWritesTheValuesAsTheyStandAndDropsExtraLines) {
  SimPlatform platform;
  platform.files().write("morsinit.txt", kDefaultFile + "extra\r\nlines\r\n");
  FormTable form = makeMainForm();
  loadSettings(platform, form);
  takeDefaultsAsValues(form);
  form.row(kSpeedRow).value = "50";
  form.row(5).value = "";  // empty or out of limits, saved all the same

  saveSettings(platform, form);

  EXPECT_EQ("C:\\\r\n50\r\n35\r\n150\r\n\r\n150\r\n250\r\n350\r\n450\r\n900\r\n",
            platform.files().read("morsinit.txt"));
  EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform.folder()));
}

TEST(SettingsFile, SaveThatFailsHalfWayLeavesTheOldFileWhole) {
  SimPlatform platform;
  platform.files().write("morsinit.txt", kDefaultFile);
  FormTable form = makeMainForm();
  loadSettings(platform, form);
  takeDefaultsAsValues(form);
  form.row(kFileRow).value = std::string(40, 'x');

  int code = exitCodeInChild(
      [&] {
        // Writes past 20 bytes fail with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
          20, 20
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        saveSettings(platform, form);
      },
      "saveSettings");

  EXPECT_EQ(101, code);
  EXPECT_EQ(kDefaultFile, platform.files().read("morsinit.txt"));
  EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform.folder()));
}

TEST(SettingsFile, ReadOnlyFileStopsStartAndSaveWithAccessDenied) {
  SimPlatform platform;
  const fs::path file = platform.files().write("morsinit.txt", "D:\\\r\n50\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The folder itself would take a new file.
  fs::permissions(platform.folder(), fs::perms::all);
  FormTable form = makeMainForm();

  EXPECT_EQ(5, exitCodeInChild(
                   [&] {
                     becomePlainUser();
                     loadSettings(platform, form);
                   },
                   "loadSettings"));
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
  fs::create_symlink("gone/morsinit.txt", platform.folder() / "morsinit.txt");
  fs::remove(platform.folder() / "gone");
  FormTable form = makeMainForm();

  try {
    loadSettings(platform, form);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(2, error.number());
    EXPECT_EQ("loadSettings", error.location());
    EXPECT_EQ("Runtime error 2 at loadSettings.", std::string(error.what()));
    EXPECT_NE(std::string::npos, error.detail().find("morsinit.txt")) << error.detail();
  }
}

TEST(SettingsFile, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
  SimPlatform platform;
  fs::create_directory(platform.folder() / "store");
  fs::create_symlink("store/settings.txt", platform.folder() / "morsinit.txt");
  FormTable form = makeMainForm();

  // A dangling link: the first start creates the file it points to.
  loadSettings(platform, form);
  EXPECT_EQ(kDefaultFile, platform.files().read("store/settings.txt"));

  takeDefaultsAsValues(form);
  form.row(kSpeedRow).value = "50";
  saveSettings(platform, form);

  const fs::path link = platform.folder() / "morsinit.txt";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::path("store/settings.txt"), fs::read_symlink(link));
  EXPECT_EQ("C:\\\r\n50\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n",
            platform.files().read("store/settings.txt"));
  EXPECT_EQ(std::vector<std::string>{"settings.txt"}, namesIn(platform.folder() / "store"));
  EXPECT_EQ((std::vector<std::string>{"morsinit.txt", "store"}), namesIn(platform.folder()));
}

TEST(SettingsFile, SaveKeepsThePermissionBits) {
  SimPlatform platform;
  const fs::path file = platform.files().write("morsinit.txt", kDefaultFile);
  const fs::perms odd = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                        fs::perms::group_exec;
  fs::permissions(file, odd);
  FormTable form = makeMainForm();
  loadSettings(platform, form);
  takeDefaultsAsValues(form);
  form.row(kSpeedRow).value = "50";

  saveSettings(platform, form);

  EXPECT_EQ(odd, fs::status(file).permissions() & fs::perms::mask);
  EXPECT_EQ('5', platform.files().read("morsinit.txt")[5]);
}

TEST(SettingsFile, ALinkToADeviceIsWrittenInPlace) {
  SimPlatform platform;
  fs::create_symlink("/dev/null", platform.folder() / "morsinit.txt");
  FormTable form = makeMainForm();

  loadSettings(platform, form);
  EXPECT_EQ(std::vector<std::string>(kParameterRows, ""), defaultsOf(form));
  saveSettings(platform, form);

  EXPECT_EQ(fs::path("/dev/null"), fs::read_symlink(platform.folder() / "morsinit.txt"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A FIFO counts as present (it opens for reading and writing); the start
// must not wait for a writer that never comes.
TEST(SettingsFile, AFifoInPlaceOfTheFileDoesNotHoldUpTheStart) {
  SimPlatform platform;
  ASSERT_EQ(0, ::mkfifo((platform.folder() / "morsinit.txt").c_str(), 0600));
  FormTable form = makeMainForm();

  loadSettings(platform, form);
  EXPECT_EQ(std::vector<std::string>(kParameterRows, ""), defaultsOf(form));
}

TEST(RuntimeErrorNumbers, FollowTheFamiliarNumbers) {
  struct Case {
    int err;
    FileStep step;
    int number;
  };
  const Case cases[] = {
      {ENOENT, FileStep::kOpen, 2},   {ENOTDIR, FileStep::kOpen, 3},  {EACCES, FileStep::kOpen, 5},
      {EROFS, FileStep::kWrite, 5},   {EIO, FileStep::kRead, 100},    {EIO, FileStep::kWrite, 101},
      {EFBIG, FileStep::kWrite, 101}, {ENOSPC, FileStep::kOpen, 101}, {EIO, FileStep::kClose, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.number, errorNumberFor(c.err, c.step)) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace tastenmeister
