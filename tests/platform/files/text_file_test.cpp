#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/files/error_numbers.h"
#include "platform/files/runtime_error.h"
#include "program/shell/form_setup.h"
#include "program/shell/settings_file.h"
#include "program/shell/settings_file_text.h"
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

// In a child: writes past bytes fail with EFBIG instead of ending the process.
void limitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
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
  // 20 bytes: not even the old file fits; 60: the old one does, the new not.
  for (rlim_t limit : {rlim_t{20}, rlim_t{60}}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    SimPlatform platform;
    platform.files().write("morsinit.txt", kDefaultFile);
    FormTable form = makeMainForm();
    loadSettings(platform, form);
    takeDefaultsAsValues(form);
    form.row(kFileRow).value = std::string(40, 'x');

    int code = exitCodeInChild(
        [&] {
          limitFileSize(limit);
          saveSettings(platform, form);
        },
        "saveSettings");

    EXPECT_EQ(101, code);
    EXPECT_EQ(kDefaultFile, platform.files().read("morsinit.txt"));
    EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform.folder()));
  }
}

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

// The plain user that the child becomes (as root) and another user.
constexpr uid_t kOtherUser = 65533;

uid_t plainUser() {
  return ::geteuid() == 0 ? 65534 : ::geteuid();
}

struct SaveCase {
  const char* name;
  fs::perms folder;
  fs::perms file;  // none: no file there
  bool otherOwner = false;
  bool hardLink = false;
  bool asRoot = false;  // the save runs as root (sudo) instead of the plain user
  int code = 0;
  bool saved = true;
  bool renamed = false;  // a new file took the old one's place (else written in place)
};

const std::string kOldFile = kDefaultFile + "not a setting\r\n";
const std::string kNewFile = "C:\\\r\n50\r\n35\r\n150\r\n30\r\n150\r\n250\r\n350\r\n450\r\n900\r\n";

// Where writing morsinit.txt itself works, the save works, and the file keeps
// its owner, group, permission bits and links.
TEST(SettingsFile, SaveWorksWhereverWritingTheFileWorks) {
  using P = fs::perms;
  const P kOpen = P::all;
  const P kReadOnly = P::owner_read | P::owner_exec | P::group_read | P::group_exec |
                      P::others_read | P::others_exec;
  const P kSticky = P::all | P::sticky_bit;
  const P kOwnFile = P::owner_read | P::owner_write | P::group_read | P::others_read;
  const P kAnyoneWrites = P::owner_read | P::owner_write | P::group_read | P::group_write |
                          P::others_read | P::others_write;
  const P kReadOnlyFile = P::owner_read | P::group_read | P::others_read;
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
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Other owners and a change of user need root; as a plain user those cases are left out.
    if (!root && (c.otherOwner || c.asRoot)) continue;
    SimPlatform platform(plainUserTempBase());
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
      ASSERT_EQ(0, ::chown(platform.folder().c_str(), plainUser(), plainUser()));
    }
    fs::permissions(platform.folder(), c.folder);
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
    fs::permissions(platform.folder(), P::all);

    EXPECT_EQ(c.code, code);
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
    EXPECT_EQ(c.renamed, after.st_ino != before.st_ino);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
    EXPECT_EQ(before.st_mode, after.st_mode);
  }
}

// Writing in place (a read-only folder) that fails half way puts the old
// bytes back and gives the file its old length: it still reads as its old
// ten lines and nothing of the new ones.
TEST(SettingsFile, AnInPlaceSaveThatFailsHalfWayPutsTheOldBytesBack) {
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  struct Case {
    const char* what;
    std::string old;
    rlim_t limit;
  };
  const Case cases[] = {
      {"the limit cuts into the old bytes", kOldFile, 20},
      {"the new bytes grow past the old end", kDefaultFile, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimPlatform platform(plainUserTempBase());
    const fs::path file = platform.files().write("morsinit.txt", c.old);
    if (::geteuid() == 0) {
      ASSERT_EQ(0, ::chown(file.c_str(), plainUser(), plainUser()));
    }
    fs::permissions(platform.folder(), fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    FormTable form = makeMainForm();
    takeDefaultsAsValues(form);
    form.row(kFileRow).value = std::string(40, 'x');

    int code = exitCodeInChild(
        [&] {
          becomePlainUser();
          limitFileSize(c.limit);
          saveSettings(platform, form);
        },
        "saveSettings");
    fs::permissions(platform.folder(), fs::perms::all);

    EXPECT_EQ(101, code);
    EXPECT_EQ(c.old, platform.files().read("morsinit.txt"));
  }
}

TEST(SettingsFile, SaveRemovesTheTemporaryFilesOfKilledSaves) {
  SimPlatform platform;
  platform.files().write("morsinit.txt", kOldFile);
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string ofGone = ".morsinit.txt.tmp" + std::to_string(gone) + "-0";
  // A save of another program that is still running is left alone.
  const std::string ofRunning = ".morsinit.txt.tmp" + std::to_string(::getppid()) + "-0";
  platform.files().write(ofGone, "half");
  platform.files().write(ofRunning, "busy");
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

  std::vector<std::string> expected = {
      std::string(80, 'a'), "C:\\", "50", "35", "150", "30", "150", "250", "350", "450"};
  EXPECT_EQ(expected, defaultsOf(form));
}

// The settings file's bytes that a save of form gives.
std::string savedBytesOf(const FormTable& form) {
  SettingsLines lines;
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = form.row(static_cast<int>(i) + 1).value;
  return formatSettingsText(lines);
}

// Starts a child that saves form once gate opens (its other end is closed),
// as the plain user when asPlainUser; its exit code is the save's error number.
pid_t startSave(int gate[2], const SimPlatform& platform, const FormTable& form, bool asPlainUser,
                std::initializer_list<int> notInherited = {}) {
  pid_t child = ::fork();
  if (child != 0) return child;
  ::close(gate[1]);
  // A lock the parent holds would stay held while this child runs.
  for (int fd : notInherited) ::close(fd);
  if (asPlainUser) becomePlainUser();
  char none = 0;
  (void)!::read(gate[0], &none, 1);
  try {
    saveSettings(const_cast<SimPlatform&>(platform), form);
    ::_exit(0);
  } catch (const RuntimeError& error) {
    ::_exit(error.number());
  } catch (...) {
    ::_exit(251);
  }
}

int exitCodeOf(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Prepares platform's folder for a save by the given route: renamed in a
// writable folder, or written in place in a read-only one. The file and the
// folder belong to the plain user that the saves run as.
void prepareRoute(const SimPlatform& platform, bool inPlace) {
  const fs::path file = platform.files().write("morsinit.txt", kOldFile);
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chown(file.c_str(), plainUser(), plainUser()));
    ASSERT_EQ(0, ::chown(platform.folder().c_str(), plainUser(), plainUser()));
  }
  using P = fs::perms;
  fs::permissions(platform.folder(),
                  inPlace ? P::owner_read | P::owner_exec | P::others_read | P::others_exec
                          : P::owner_all | P::others_read | P::others_exec);
}

// Two copies of the program saving at the same moment, on each route: the
// file always holds one of the two saves whole, never a mix or a cut one.
TEST(SettingsFile, TwoSavesAtOnceLeaveOneOfThemWhole) {
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  constexpr int kRounds = 300;
  FormTable longer = makeMainForm();
  takeDefaultsAsValues(longer);
  for (int row = 1; row <= kParameterRows; ++row)
    longer.row(row).value = std::string(60, static_cast<char>('a' + row));
  FormTable shorter = makeMainForm();
  takeDefaultsAsValues(shorter);
  shorter.row(kSpeedRow).value = "50";
  const std::string expected[] = {savedBytesOf(longer), savedBytesOf(shorter)};
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "renamed");
    SimPlatform platform(plainUserTempBase());
    prepareRoute(platform, inPlace);
    struct stat before {};
    ASSERT_EQ(0, ::stat((platform.folder() / "morsinit.txt").c_str(), &before));
    for (int round = 0; round < kRounds; ++round) {
      int gate[2];
      ASSERT_EQ(0, ::pipe(gate));
      pid_t first = startSave(gate, platform, round % 2 == 0 ? longer : shorter, true);
      pid_t second = startSave(gate, platform, round % 2 == 0 ? shorter : longer, true);
      ::close(gate[0]);
      ::close(gate[1]);
      ASSERT_EQ(0, exitCodeOf(first)) << "round " << round;
      ASSERT_EQ(0, exitCodeOf(second)) << "round " << round;
      const std::string now = platform.files().read("morsinit.txt");
      ASSERT_TRUE(now == expected[0] || now == expected[1])
          << "round " << round << ": " << now.size() << " bytes \"" << now << "\"";
    }
    fs::permissions(platform.folder(), fs::perms::all);
    EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform.folder()));
    struct stat after {};
    ASSERT_EQ(0, ::stat((platform.folder() / "morsinit.txt").c_str(), &after));
    EXPECT_EQ(inPlace, after.st_ino == before.st_ino);
  }
}

// Takes the lock that saves take on path, as another copy saving would; it
// is held while the returned descriptor stays open.
int holdSaveLock(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &whole) != 0) ADD_FAILURE() << "no lock on " << path;
  return fd;
}

// A save waits for another one under way on the same file (its lock); when
// that one does not end within two seconds, the save stops with access
// denied and changes nothing. Once the lock is let go, it goes ahead.
TEST(SettingsFile, ASaveWaitsForTheLockOfAnotherSave) {
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  FormTable form = makeMainForm();
  takeDefaultsAsValues(form);
  form.row(kSpeedRow).value = "50";
  // Both routes at once, so that the two seconds pass only once.
  SimPlatform renamed(plainUserTempBase());
  SimPlatform inPlace(plainUserTempBase());
  prepareRoute(renamed, false);
  prepareRoute(inPlace, true);
  int held[] = {holdSaveLock(renamed.folder() / "morsinit.txt"),
                holdSaveLock(inPlace.folder() / "morsinit.txt")};
  int gate[2];
  ASSERT_EQ(0, ::pipe(gate));
  pid_t saves[] = {startSave(gate, renamed, form, true, {held[0], held[1]}),
                   startSave(gate, inPlace, form, true, {held[0], held[1]})};
  ::close(gate[0]);
  ::close(gate[1]);
  EXPECT_EQ(5, exitCodeOf(saves[0]));
  EXPECT_EQ(5, exitCodeOf(saves[1]));
  for (const SimPlatform* platform : {&renamed, &inPlace}) {
    EXPECT_EQ(kOldFile, platform->files().read("morsinit.txt"));
    EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(platform->folder()));
  }

  ASSERT_EQ(0, ::pipe(gate));
  pid_t waiting[] = {startSave(gate, renamed, form, true, {held[0], held[1]}),
                     startSave(gate, inPlace, form, true, {held[0], held[1]})};
  ::close(gate[0]);
  ::close(gate[1]);
  ::usleep(100'000);  // the saves wait meanwhile, or start only after: both go ahead
  ::close(held[0]);
  ::close(held[1]);
  EXPECT_EQ(0, exitCodeOf(waiting[0]));
  EXPECT_EQ(0, exitCodeOf(waiting[1]));
  EXPECT_EQ(kNewFile, renamed.files().read("morsinit.txt"));
  EXPECT_EQ(kNewFile, inPlace.files().read("morsinit.txt"));
  fs::permissions(inPlace.folder(), fs::perms::all);
}

// In a child with a mount namespace of its own: a small tmpfs (16 pages)
// over folder. False when none can be mounted here, not even as the root of
// a user namespace of the child's own.
bool mountSmallFileSystem(const fs::path& folder) {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("tasten-full", folder.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
}

// Writes zeros to a new file until the file system is full.
void fillUp(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string block(4096, '\0');
  while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
  }
  // The last page may take a few bytes more.
  while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

// On a full disk a second copy of the file cannot be made, but the file's
// own room still takes the ten lines: the save writes them in place. Where
// that fails too (a new file, an empty one with no room of its own), it is
// a write error and the old contents and length stay.
TEST(SettingsFile, OnAFullDiskTheSaveWritesInPlace) {
  struct Case {
    const char* what;
    std::optional<std::string> old;  // nothing: no file
    int code;
    std::string after;
  };
  const Case cases[] = {
      {"the file's own room takes the new lines", kOldFile, 0, kNewFile},
      {"a shorter file still has room for longer lines", "50\r\n", 0, kNewFile},
      {"an empty file has no room of its own", std::string(), 101, ""},
      {"no file", std::nullopt, 101, ""},
  };
  FormTable form = makeMainForm();
  takeDefaultsAsValues(form);
  form.row(kSpeedRow).value = "50";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimPlatform platform;
    int report[2];
    ASSERT_EQ(0, ::pipe(report));
    pid_t child = ::fork();
    if (child == 0) {
      ::close(report[0]);
      if (!mountSmallFileSystem(platform.folder())) ::_exit(200);
      if (c.old) platform.files().write("morsinit.txt", *c.old);
      fillUp(platform.folder() / "filler");
      struct stat before {};
      ::stat((platform.folder() / "morsinit.txt").c_str(), &before);
      int code = 0;
      try {
        saveSettings(platform, form);
      } catch (const RuntimeError& error) {
        code = error.number();
      }
      struct stat after {};
      ::stat((platform.folder() / "morsinit.txt").c_str(), &after);
      std::string names;
      for (const std::string& name : namesIn(platform.folder())) names += name + " ";
      std::string text = std::to_string(code) + "\n" + names + "\n" +
                         (after.st_ino == before.st_ino ? "same" : "new") + "\n" +
                         platform.files().read("morsinit.txt");
      (void)!::write(report[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = exitCodeOf(child);
    if (status == 200) GTEST_SKIP() << "no tmpfs can be mounted here, not even in a user namespace";
    ASSERT_EQ(0, status);
    const std::string names = c.old ? "filler morsinit.txt " : "filler ";
    EXPECT_EQ(std::to_string(c.code) + "\n" + names + "\nsame\n" + c.after, text);
  }
}

// A FIFO in place of the file that nobody reads cannot take the save: access
// denied, and the reason says why instead of naming a write error.
TEST(SettingsFile, AFifoThatNobodyReadsRefusesTheSave) {
  SimPlatform platform;
  ASSERT_EQ(0, ::mkfifo((platform.folder() / "morsinit.txt").c_str(), 0600));
  FormTable form = makeMainForm();
  takeDefaultsAsValues(form);
  try {
    saveSettings(platform, form);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(5, error.number());
    EXPECT_EQ("Datei \"" + (platform.folder() / "morsinit.txt").string() + "\": niemand liest mit",
              error.detail());
  }
}

// The number of bytes this process has read so far.
uint64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return 0;
}

// A gigabyte of NUL bytes (sparse) without a line end: the start reads no
// further than a bound far beyond any real settings file. The first text is
// its first 80 bytes, the rest empty, as with any file that ends early.
TEST(SettingsFile, LoadStopsAtABoundWithoutTheTenLines) {
  SimPlatform platform;
  const fs::path file = platform.files().write("morsinit.txt", "");
  fs::resize_file(file, 1ull << 30);
  FormTable form = makeMainForm();

  const uint64_t before = bytesReadSoFar();
  loadSettings(platform, form);
  const uint64_t read = bytesReadSoFar() - before;

  EXPECT_LT(read, 64u << 20);
  std::vector<std::string> expected(kParameterRows, "");
  expected[0] = std::string(80, '\0');
  EXPECT_EQ(expected, defaultsOf(form));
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

// Whatever the failure, the reason in the detail line says the same as the
// number: never access denied with the reason of a write error.
TEST(RuntimeErrorNumbers, TheReasonAlwaysFitsTheNumber) {
  const std::map<int, std::set<std::string>> fitting = {
      {2, {"Datei nicht gefunden"}},
      {3, {"Pfad nicht gefunden"}},
      {4, {"zu viele offene Dateien"}},
      {5, {"Zugriff verweigert", "ist ein Verzeichnis", "niemand liest mit"}},
      {100, {"Lesefehler", "Ein-/Ausgabefehler"}},
      {101,
       {"Schreibfehler", "Ein-/Ausgabefehler", "kein Platz mehr auf dem Datenträger",
        "Datei zu groß", "niemand liest mehr mit"}},
  };
  for (int err = 1; err < 134; ++err) {
    for (FileStep step : {FileStep::kOpen, FileStep::kRead, FileStep::kWrite, FileStep::kClose}) {
      const int number = errorNumberFor(err, step);
      const std::string reason = germanReason(err, step);
      ASSERT_TRUE(fitting.count(number)) << "errno " << err << ": number " << number;
      EXPECT_TRUE(fitting.at(number).count(reason))
          << "errno " << err << ", step " << static_cast<int>(step) << ": " << number << " with \""
          << reason << "\"";
    }
  }
}

}  // namespace
}  // namespace tastenmeister
