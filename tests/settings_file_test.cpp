/*
 * Tests loading and saving the main form's ten settings as CRLF lines in morsinit.txt, and the
 * mapping from errno values to runtime error numbers. Each settings test builds a SimPlatform
 * folder and a form, prepares the file, link or permissions, calls loadSettings or saveSettings,
 * then checks bytes, names and sometimes file status. Loading sets the form's default texts and
 * saving writes its values, so tests that check saved settings copy one to the other first. Saves
 * that must fail or run as another user go through a child process, which keeps limits and user
 * changes out of the test process.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// One line for each form row, in row order: the file first, then the speed, then the eight others.
// It is 47 bytes long, which matters where a test limits the file size to 20.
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

// Lists hidden names too, so a temporary file left behind by a save shows up. Sorted, because a
// directory iterator gives no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// In a child: writes past bytes fail with EFBIG instead of ending the process.
void limitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  // Soft and hard limit alike; a process without privileges cannot raise the hard one again, so
  // this must never run in the test process itself.
  struct rlimit limit {
    bytes, bytes
  };
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(SettingsFile, FirstStartCreatesTheFileFromTheBuiltInDefaults) {
  SimPlatform platform;
  FormTable form = makeMainForm();
  const std::vector<std::string> builtIn = defaultsOf(form);

  loadSettings(platform, form);

  EXPECT_EQ(kDefaultFile, platform.files().read("morsinit.txt"));
  EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform.folder()));
  EXPECT_EQ(builtIn, defaultsOf(form));
  // Loading leaves the values empty even after creating the file; only the default texts are its
  // business.
  for (int row = 1; row <= kParameterRows; ++row) EXPECT_EQ("", form.row(row).value) << row;
}

TEST(SettingsFile, StartWithAFileTakesItsTextsUnchanged) {
  SimPlatform platform;
  // The file holds CP437, where the Ü is one byte, while this source is UTF-8. The other lines are
  // a fraction, a zero, an empty line and a number of five digits, to show that loading neither
  // checks nor corrects them.
  const std::string file = utf8ToCp437("D:\\TEXTE\\MÜLL.TXT\r\n35.5\r\n0\r\n\r\n99999\r\n") +
                           "150\r\n250\r\n350\r\n450\r\n900\r\n";
  platform.files().write("morsinit.txt", file);
  FormTable form = makeMainForm();

  loadSettings(platform, form);

  // The empty fourth line becomes an empty text in row 4; skipping it would move every later
  // setting up by one row.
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

  // Row 5 is saved as an empty line, which keeps rows 6 to 10 on their own lines for the next
  // load.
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
  // With its line end this row alone takes 42 bytes, so the limit of 20 stops the save within the
  // first line.
  form.row(kFileRow).value = std::string(40, 'x');

  int code = exitCodeInChild(
      [&] {
        limitFileSize(20);
        saveSettings(platform, form);
      },
      "saveSettings");

  EXPECT_EQ(101, code);
  EXPECT_EQ(kDefaultFile, platform.files().read("morsinit.txt"));
  // The failed save must also clear away whatever it had begun to write beside the file.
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
                     // Root passes permission checks whatever the bits say, so the refusal can
                     // only be seen as a plain user.
                     becomePlainUser();
                     loadSettings(platform, form);
                   },
                   "loadSettings"));
  // The load above ran in the child, so this process's form still has its built-in defaults; these
  // become the values to save.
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
  // The link's target lies in a folder that is removed again, so opening fails with ENOENT even
  // when the file may be created. A link that only lacks its target file would let the first start
  // succeed.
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
  // The link's text must still be the relative path, not a resolved one.
  EXPECT_EQ(fs::path("store/settings.txt"), fs::read_symlink(link));
  EXPECT_EQ("C:\\\r\n50\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n",
            platform.files().read("store/settings.txt"));
  // Both folders are listed, since a temporary file could be left beside the target or beside the
  // link.
  EXPECT_EQ(std::vector<std::string>{"settings.txt"}, namesIn(platform.folder() / "store"));
  EXPECT_EQ((std::vector<std::string>{"morsinit.txt", "store"}), namesIn(platform.folder()));
}

TEST(SettingsFile, SaveKeepsThePermissionBits) {
  SimPlatform platform;
  const fs::path file = platform.files().write("morsinit.txt", kDefaultFile);
  // Mode 0614, which creating a file with the usual modes and umask does not give; the check
  // therefore fails if a new file's bits are not set from the old one's.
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
  // The device opens but gives no bytes, so all ten rows get empty texts instead of keeping the
  // built-in ones.
  EXPECT_EQ(std::vector<std::string>(kParameterRows, ""), defaultsOf(form));
  saveSettings(platform, form);

  EXPECT_EQ(fs::path("/dev/null"), fs::read_symlink(platform.folder() / "morsinit.txt"));
  // Run as root, a rename over the link's target would put an ordinary file in the device's place
  // for the whole system.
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

// The plain user that the child becomes (as root) and another user.
constexpr uid_t kOtherUser = 65533;

// Without root no change of user is possible, so the plain user is then whoever runs the test. As
// root it is 65534, which differs from kOtherUser.
uid_t plainUser() {
  return ::geteuid() == 0 ? 65534 : ::geteuid();
}

// One situation for a save and what must come of it. The defaults describe a file owned by the
// plain user, with one name, saved by that user with success and written in place.
struct SaveCase {
  const char* name;
  fs::perms folder;
  fs::perms file;  // none: no file there
  bool otherOwner = false;
  bool hardLink = false;
  bool asRoot = false;  // the save runs as root (sudo) instead of the plain user
  // The child's exit code: 0 for a save that worked, 5 for access denied.
  int code = 0;
  bool saved = true;
  bool renamed = false;  // a new file took the old one's place (else written in place)
};

// The extra line makes the old file 62 bytes against 47 for the new one, so a save in place that
// forgets to shorten the file leaves a visible tail.
const std::string kOldFile = kDefaultFile + "not a setting\r\n";
const std::string kNewFile = "C:\\\r\n50\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";

// Where writing morsinit.txt itself works, the save works, and the file keeps
// its owner, group, permission bits and links.
TEST(SettingsFile, SaveWorksWhereverWritingTheFileWorks) {
  using P = fs::perms;
  const P kOpen = P::all;
  // The execute bits stay, because without them the files in the folder could not be reached at
  // all; only making, renaming and removing names is barred.
  const P kReadOnly = P::owner_read | P::owner_exec | P::group_read | P::group_exec |
                      P::others_read | P::others_exec;
  const P kSticky = P::all | P::sticky_bit;
  const P kOwnFile = P::owner_read | P::owner_write | P::group_read | P::others_read;
  // Lets the plain user write a file that belongs to someone else. A new file renamed over it
  // would belong to the plain user, who cannot give it away, so such a save must write in place.
  const P kAnyoneWrites = P::owner_read | P::owner_write | P::group_read | P::group_write |
                          P::others_read | P::others_write;
  const P kReadOnlyFile = P::owner_read | P::group_read | P::others_read;
  // The values after the two permission sets are, in order, otherOwner, hardLink, asRoot, code,
  // saved and renamed. A case that expects a rename must spell out all six; one that stops after
  // the file's permissions expects a save in place.
  const SaveCase cases[] = {
      {"own file, writable folder: a new file is renamed over it", kOpen, kOwnFile, false, false,
       false, 0, true, true},
      {"own file, read-only folder: written in place", kReadOnly, kOwnFile},
      {"own file, sticky folder: renamed", kSticky, kOwnFile, false, false, false, 0, true, true},
      {"another user's writable file, sticky folder: in place, still theirs", kSticky,
       kAnyoneWrites, true},
      {"another user's writable file, writable folder: in place, still theirs", kOpen,
       kAnyoneWrites, true},
      {"a second hard link: in place, both names see the save", kOpen, kOwnFile, false, true},
      {"root (sudo) on a user's file: renamed, the file stays the user's", kReadOnly, kOwnFile,
       false, false, true, 0, true, true},
      {"read-only file: access denied, old contents kept", kOpen, kReadOnlyFile, false, false,
       false, 5, false},
      {"no file, read-only folder: it cannot be made", kReadOnly, P::none, false, false, false, 5,
       false},
  };
  const bool root = ::geteuid() == 0;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Other owners and a change of user need root; as a plain user those cases are left out.
    if (!root && (c.otherOwner || c.asRoot)) continue;
    SimPlatform platform;
    const fs::path file = platform.folder() / "morsinit.txt";
    const uid_t owner = c.otherOwner ? kOtherUser : plainUser();
    if (c.file != P::none) {
      platform.files().write("morsinit.txt", kOldFile);
      if (root) {
        ASSERT_EQ(0, ::chown(file.c_str(), owner, owner));
      }
      fs::permissions(file, c.file);
      if (c.hardLink) fs::create_hard_link(file, platform.folder() / "second-name.txt");
    }
    if (root) {
      // The folder goes to the plain user too, so that the owner bits of c.folder decide what the
      // save may do there.
      ASSERT_EQ(0, ::chown(platform.folder().c_str(), plainUser(), plainUser()));
    }
    // Set only after the file and its second name exist, since a plain user could not create them
    // in a read-only folder.
    fs::permissions(platform.folder(), c.folder);
    // Stays all zero when there is no file; that case leaves the loop body before the comparison.
    struct stat before {};
    ::stat(file.c_str(), &before);
    FormTable form = makeMainForm();
    takeDefaultsAsValues(form);
    form.row(kSpeedRow).value = "50";

    int code = exitCodeInChild(
        [&] {
          if (!c.asRoot) becomePlainUser();
          saveSettings(platform, form);
        },
        "saveSettings");
    // Opened before the first check, because a failing ASSERT leaves the test at once, and a plain
    // user can delete nothing from a read-only folder.
    fs::permissions(platform.folder(), P::all);

    EXPECT_EQ(c.code, code);
    // A missing file reads as an empty text here; the list of names below tells it from an empty
    // file.
    std::string expected = c.saved ? kNewFile : (c.file == P::none ? "" : kOldFile);
    EXPECT_EQ(expected, platform.files().read("morsinit.txt"));
    std::vector<std::string> names;
    if (c.file != P::none) names.push_back("morsinit.txt");
    if (c.hardLink) {
      names.push_back("second-name.txt");
      EXPECT_EQ(expected, platform.files().read("second-name.txt"));
    }
    EXPECT_EQ(names, namesIn(platform.folder()));
    if (c.file == P::none) continue;
    struct stat after {};
    ASSERT_EQ(0, ::stat(file.c_str(), &after));
    // Writing in place keeps the inode, while a renamed file brings its own. The old file still
    // exists when the new one is made, so the two numbers cannot coincide.
    EXPECT_EQ(c.renamed, after.st_ino != before.st_ino);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
    EXPECT_EQ(before.st_mode, after.st_mode);
  }
}

// Writing in place (a read-only folder) that fails half way puts the old
// bytes back: the file still reads as its old ten lines.
TEST(SettingsFile, AnInPlaceSaveThatFailsHalfWayPutsTheOldBytesBack) {
  SimPlatform platform;
  const fs::path file = platform.files().write("morsinit.txt", kOldFile);
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chown(file.c_str(), plainUser(), plainUser()));
  }
  // When the test runs as root the folder remains root's, and the plain user gets in by the bits
  // for others; otherwise the owner bits apply. Neither set allows a new file.
  fs::permissions(platform.folder(), fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  FormTable form = makeMainForm();
  takeDefaultsAsValues(form);
  form.row(kFileRow).value = std::string(40, 'x');

  int code = exitCodeInChild(
      [&] {
        becomePlainUser();
        // The limit also holds while the old bytes are put back: only the first 20 can be written
        // again. The other 42 survive only if the save does not shorten the file before all the
        // new text is in it.
        limitFileSize(20);
        saveSettings(platform, form);
      },
      "saveSettings");
  fs::permissions(platform.folder(), fs::perms::all);

  EXPECT_EQ(101, code);
  EXPECT_EQ(kOldFile, platform.files().read("morsinit.txt"));
}

TEST(SettingsFile, SaveRemovesTheTemporaryFilesOfKilledSaves) {
  SimPlatform platform;
  platform.files().write("morsinit.txt", kOldFile);
  // Gives a process number that no longer belongs to a running process. The wait is needed, as an
  // ended child keeps its number until it is waited for.
  pid_t gone = ::fork();
  // Leaves without the exit handlers and buffered output that the child copied from the test
  // process.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string ofGone = ".morsinit.txt.tmp" + std::to_string(gone) + "-0";
  // A save of another program that is still running is left alone.
  const std::string ofRunning = ".morsinit.txt.tmp" + std::to_string(::getppid()) + "-0";
  platform.files().write(ofGone, "half");
  platform.files().write(ofRunning, "busy");
  // Resembles a temporary name but has no process number, so the save must not take it for its
  // own.
  platform.files().write(".morsinit.txt.tmpx-0", "not ours");
  FormTable form = makeMainForm();
  takeDefaultsAsValues(form);

  saveSettings(platform, form);

  EXPECT_EQ((std::vector<std::string>{".morsinit.txt.tmp" + std::to_string(::getppid()) + "-0",
                                      ".morsinit.txt.tmpx-0", "morsinit.txt"}),
            namesIn(platform.folder()));
}

// Only what the ten lines need is read: ten lines followed by 10 GB (sparse)
// load at once, and a 1 MB first line is skipped without being kept.
TEST(SettingsFile, LoadReadsOnlyWhatTheTenLinesNeed) {
  SimPlatform platform;
  const fs::path file =
      platform.files().write("morsinit.txt", std::string(1 << 20, 'a') + "\r\n" + kNewFile);
  fs::resize_file(file, 10ull << 30);
  FormTable form = makeMainForm();

  loadSettings(platform, form);

  // Of the first line's 1,048,576 characters 80 are kept, and the next row still starts at the
  // right line.
  std::vector<std::string> expected = {
      std::string(80, 'a'), "C:\\", "50", "35", "150", "30", "150", "250", "350", "450"};
  EXPECT_EQ(expected, defaultsOf(form));
}

TEST(RuntimeErrorNumbers, FollowTheFamiliarNumbers) {
  struct Case {
    int err;
    FileStep step;
    int number;
  };
  // The step decides where the errno alone does not: EIO is 100 when reading but 101 when writing
  // or closing. A full disk is 101 even at opening, and a read-only file system is 5 even at
  // writing.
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
