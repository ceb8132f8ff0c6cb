#include "platform/files/text_file.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/append_file.h"
#include "platform/files/runtime_error.h"
#include "sim/child_process.h"
#include "sim/plain_user.h"
#include "sim/settings_texts.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

namespace fs = std::filesystem;

// The settings file is the file saved this way; also with a longer first line.
const std::string kLongerFile = std::string(40, 'x') + kDefaultFile.substr(3);
constexpr std::string_view kLocation = "saveSettings";

void save(const fs::path& file, std::string_view bytes) {
  replaceFile(file, bytes, kLocation);
}

// All that readFileBlocks hands out.
std::string readAll(const fs::path& file) {
  std::string bytes;
  readFileBlocks(file, "loadSettings", [&](std::string_view block) {
    bytes += block;
    return true;
  });
  return bytes;
}

// In a child: writes past bytes fail with EFBIG instead of ending the process.
void limitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {
    bytes, bytes
  };
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(TextFile, AReplaceThatFailsHalfWayLeavesTheOldFileWhole) {
  // 20 bytes: not even the old file fits; 60: the old one does, the new not.
  for (rlim_t limit : {rlim_t{20}, rlim_t{60}}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    TempFolder folder;
    const fs::path file = folder.write("morsinit.txt", kDefaultFile);

    int code = exitCodeInChild(
        [&] {
          limitFileSize(limit);
          save(file, kLongerFile);
        },
        std::string(kLocation));

    EXPECT_EQ(101, code);
    EXPECT_EQ(kDefaultFile, folder.read("morsinit.txt"));
    EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(folder.path()));
  }
}

TEST(TextFile, AReplaceThroughALinkReplacesItsTargetAndKeepsTheLink) {
  TempFolder folder;
  fs::create_directory(folder.path() / "store");
  const fs::path link = folder.path() / "morsinit.txt";
  fs::create_symlink("store/settings.txt", link);

  // A dangling link: the file it points to is created.
  save(link, kDefaultFile);
  EXPECT_EQ(kDefaultFile, folder.read("store/settings.txt"));

  save(link, kNewFile);

  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::path("store/settings.txt"), fs::read_symlink(link));
  EXPECT_EQ(kNewFile, folder.read("store/settings.txt"));
  EXPECT_EQ(std::vector<std::string>{"settings.txt"}, namesIn(folder.path() / "store"));
  EXPECT_EQ((std::vector<std::string>{"morsinit.txt", "store"}), namesIn(folder.path()));
}

TEST(TextFile, AReplaceKeepsThePermissionBits) {
  TempFolder folder;
  const fs::path file = folder.write("morsinit.txt", kDefaultFile);
  const fs::perms odd = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                        fs::perms::group_exec;
  fs::permissions(file, odd);

  save(file, kNewFile);

  EXPECT_EQ(odd, fs::status(file).permissions() & fs::perms::mask);
  EXPECT_EQ(kNewFile, folder.read("morsinit.txt"));
}

TEST(TextFile, ALinkToADeviceIsReadAndWrittenInPlace) {
  TempFolder folder;
  const fs::path link = folder.path() / "morsinit.txt";
  fs::create_symlink("/dev/null", link);

  EXPECT_EQ("", readAll(link));
  save(link, kNewFile);

  EXPECT_EQ(fs::path("/dev/null"), fs::read_symlink(link));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A FIFO counts as present (it opens for reading and writing); reading it
// must not wait for a writer that never comes.
TEST(TextFile, AFifoIsReadWithoutWaitingForAWriter) {
  TempFolder folder;
  const fs::path fifo = folder.path() / "morsinit.txt";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));

  EXPECT_EQ("", readAll(fifo));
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

// Where writing morsinit.txt itself works, the save works, and the file keeps
// its owner, group, permission bits and links.
TEST(TextFile, AReplaceWorksWhereverWritingTheFileWorks) {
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
    TempFolder folder(plainUserTempBase());
    const fs::path file = folder.path() / "morsinit.txt";
    const uid_t owner = c.otherOwner ? kOtherUser : plainUser();
    if (c.file != P::none) {
      folder.write("morsinit.txt", kOldFile);
      if (root) {
        ASSERT_EQ(0, ::chown(file.c_str(), owner, owner));
      }
      fs::permissions(file, c.file);
      if (c.hardLink) fs::create_hard_link(file, folder.path() / "second-name.txt");
    }
    if (root) {
      ASSERT_EQ(0, ::chown(folder.path().c_str(), plainUser(), plainUser()));
    }
    fs::permissions(folder.path(), c.folder);
    struct stat before {};
    ::stat(file.c_str(), &before);

    int code = exitCodeInChild(
        [&] {
          if (!c.asRoot) becomePlainUser();
          save(file, kNewFile);
        },
        "saveSettings");
    fs::permissions(folder.path(), P::all);

    EXPECT_EQ(c.code, code);
    std::string expected = c.saved ? kNewFile : (c.file == P::none ? "" : kOldFile);
    EXPECT_EQ(expected, folder.read("morsinit.txt"));
    std::vector<std::string> names;
    if (c.file != P::none) names.push_back("morsinit.txt");
    if (c.hardLink) {
      names.push_back("second-name.txt");
      EXPECT_EQ(expected, folder.read("second-name.txt"));
    }
    EXPECT_EQ(names, namesIn(folder.path()));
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
TEST(TextFile, AnInPlaceReplaceThatFailsHalfWayPutsTheOldBytesBack) {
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
    TempFolder folder(plainUserTempBase());
    const fs::path file = folder.write("morsinit.txt", c.old);
    if (::geteuid() == 0) {
      ASSERT_EQ(0, ::chown(file.c_str(), plainUser(), plainUser()));
    }
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::others_read | fs::perms::others_exec);

    int code = exitCodeInChild(
        [&] {
          becomePlainUser();
          limitFileSize(c.limit);
          save(file, kLongerFile);
        },
        "saveSettings");
    fs::permissions(folder.path(), fs::perms::all);

    EXPECT_EQ(101, code);
    EXPECT_EQ(c.old, folder.read("morsinit.txt"));
  }
}

TEST(TextFile, AReplaceRemovesTheTemporaryFilesOfKilledSaves) {
  TempFolder folder;
  folder.write("morsinit.txt", kOldFile);
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string ofGone = ".morsinit.txt.tmp" + std::to_string(gone) + "-0";
  // A save of another program that is still running is left alone.
  const std::string ofRunning = ".morsinit.txt.tmp" + std::to_string(::getppid()) + "-0";
  folder.write(ofGone, "half");
  folder.write(ofRunning, "busy");
  folder.write(".morsinit.txt.tmpx-0", "not ours");

  save(folder.path() / "morsinit.txt", kNewFile);

  EXPECT_EQ((std::vector<std::string>{".morsinit.txt.tmp" + std::to_string(::getppid()) + "-0",
                                      ".morsinit.txt.tmpx-0", "morsinit.txt"}),
            namesIn(folder.path()));
}

// Starts a child that saves bytes to the folder's morsinit.txt once gate
// opens (its other end is closed), as the plain user when asPlainUser; its
// exit code is the save's error number.
pid_t startSave(int gate[2], const TempFolder& folder, std::string_view bytes, bool asPlainUser,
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
    save(folder.path() / "morsinit.txt", bytes);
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

// Prepares folder for a save by the given route: renamed in a writable
// folder, or written in place in a read-only one. The file and the folder
// belong to the plain user that the saves run as.
void prepareRoute(const TempFolder& folder, bool inPlace) {
  const fs::path file = folder.write("morsinit.txt", kOldFile);
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chown(file.c_str(), plainUser(), plainUser()));
    ASSERT_EQ(0, ::chown(folder.path().c_str(), plainUser(), plainUser()));
  }
  using P = fs::perms;
  fs::permissions(folder.path(),
                  inPlace ? P::owner_read | P::owner_exec | P::others_read | P::others_exec
                          : P::owner_all | P::others_read | P::others_exec);
}

// Two copies of the program saving at the same moment, on each route: the
// file always holds one of the two saves whole, never a mix or a cut one.
TEST(TextFile, TwoSavesAtOnceLeaveOneOfThemWhole) {
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  constexpr int kRounds = 300;
  std::string longer;
  for (char letter = 'b'; letter <= 'k'; ++letter) longer += std::string(60, letter) + "\r\n";
  const std::string expected[] = {longer, kNewFile};
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "renamed");
    TempFolder folder(plainUserTempBase());
    prepareRoute(folder, inPlace);
    // Held open, the old file keeps its inode number from being given to a new one.
    const int old = ::open((folder.path() / "morsinit.txt").c_str(), O_RDONLY | O_CLOEXEC);
    struct stat before {};
    ASSERT_EQ(0, ::fstat(old, &before));
    for (int round = 0; round < kRounds; ++round) {
      int gate[2];
      ASSERT_EQ(0, ::pipe(gate));
      pid_t first = startSave(gate, folder, expected[round % 2], true, {old});
      pid_t second = startSave(gate, folder, expected[(round + 1) % 2], true, {old});
      ::close(gate[0]);
      ::close(gate[1]);
      ASSERT_EQ(0, exitCodeOf(first)) << "round " << round;
      ASSERT_EQ(0, exitCodeOf(second)) << "round " << round;
      const std::string now = folder.read("morsinit.txt");
      ASSERT_TRUE(now == expected[0] || now == expected[1])
          << "round " << round << ": " << now.size() << " bytes \"" << now << "\"";
    }
    fs::permissions(folder.path(), fs::perms::all);
    EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(folder.path()));
    struct stat after {};
    ASSERT_EQ(0, ::stat((folder.path() / "morsinit.txt").c_str(), &after));
    EXPECT_EQ(inPlace, after.st_ino == before.st_ino);
    ::close(old);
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
TEST(TextFile, ASaveWaitsForTheLockOfAnotherSave) {
  if (plainUserTempBase().empty()) GTEST_SKIP() << kNoPlainUserFolder;
  // Both routes at once, so that the two seconds pass only once.
  TempFolder renamed(plainUserTempBase());
  TempFolder inPlace(plainUserTempBase());
  prepareRoute(renamed, false);
  prepareRoute(inPlace, true);
  int held[] = {holdSaveLock(renamed.path() / "morsinit.txt"),
                holdSaveLock(inPlace.path() / "morsinit.txt")};
  int gate[2];
  ASSERT_EQ(0, ::pipe(gate));
  pid_t saves[] = {startSave(gate, renamed, kNewFile, true, {held[0], held[1]}),
                   startSave(gate, inPlace, kNewFile, true, {held[0], held[1]})};
  ::close(gate[0]);
  ::close(gate[1]);
  EXPECT_EQ(5, exitCodeOf(saves[0]));
  EXPECT_EQ(5, exitCodeOf(saves[1]));
  for (const TempFolder* folder : {&renamed, &inPlace}) {
    EXPECT_EQ(kOldFile, folder->read("morsinit.txt"));
    EXPECT_EQ(std::vector<std::string>{"morsinit.txt"}, namesIn(folder->path()));
  }

  ASSERT_EQ(0, ::pipe(gate));
  pid_t waiting[] = {startSave(gate, renamed, kNewFile, true, {held[0], held[1]}),
                     startSave(gate, inPlace, kNewFile, true, {held[0], held[1]})};
  ::close(gate[0]);
  ::close(gate[1]);
  ::usleep(100'000);  // the saves wait meanwhile, or start only after: both go ahead
  ::close(held[0]);
  ::close(held[1]);
  EXPECT_EQ(0, exitCodeOf(waiting[0]));
  EXPECT_EQ(0, exitCodeOf(waiting[1]));
  EXPECT_EQ(kNewFile, renamed.read("morsinit.txt"));
  EXPECT_EQ(kNewFile, inPlace.read("morsinit.txt"));
  fs::permissions(inPlace.path(), fs::perms::all);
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
TEST(TextFile, OnAFullDiskTheSaveWritesInPlace) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string text = resultInChild([&]() -> std::string {
      if (!mountSmallFileSystem(folder.path())) return "no tmpfs";
      if (c.old) folder.write("morsinit.txt", *c.old);
      fillUp(folder.path() / "filler");
      struct stat before {};
      ::stat((folder.path() / "morsinit.txt").c_str(), &before);
      int code = 0;
      try {
        save(folder.path() / "morsinit.txt", kNewFile);
      } catch (const RuntimeError& error) {
        code = error.number();
      }
      struct stat after {};
      ::stat((folder.path() / "morsinit.txt").c_str(), &after);
      std::string names;
      for (const std::string& name : namesIn(folder.path())) names += name + " ";
      return std::to_string(code) + "\n" + names + "\n" +
             (after.st_ino == before.st_ino ? "same" : "new") + "\n" + folder.read("morsinit.txt");
    });
    if (text == "no tmpfs")
      GTEST_SKIP() << "no tmpfs can be mounted here, not even in a user namespace";
    const std::string names = c.old ? "filler morsinit.txt " : "filler ";
    EXPECT_EQ(std::to_string(c.code) + "\n" + names + "\nsame\n" + c.after, text);
  }
}

// A FIFO in place of the file that nobody reads cannot take the save: access
// denied, and the reason says why instead of naming a write error.
TEST(TextFile, AFifoThatNobodyReadsRefusesTheSave) {
  TempFolder folder;
  ASSERT_EQ(0, ::mkfifo((folder.path() / "morsinit.txt").c_str(), 0600));
  try {
    save(folder.path() / "morsinit.txt", kNewFile);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(5, error.number());
    EXPECT_EQ("Datei \"" + (folder.path() / "morsinit.txt").string() + "\": niemand liest mit",
              error.detail());
  }
}

// A socket in place of a file the program writes is named as one, not taken
// for a reader that left.
TEST(TextFile, ASocketInPlaceOfTheFileIsNamedAsOne) {
  TempFolder folder;
  const fs::path file = folder.path() / "morsinit.txt";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(file.string().size(), sizeof address.sun_path);
  file.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  const std::function<void()> writers[] = {
      [&] { save(file, kNewFile); },
      [&] {
        AppendFile log;
        log.openForAppend(file, kLocation);
      },
  };
  for (const auto& write : writers) {
    try {
      write();
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(5, error.number());
      EXPECT_EQ("Datei \"" + file.string() + "\": ist ein Socket, keine Datei", error.detail());
    }
  }
  ::close(listener);
}

}  // namespace
}  // namespace tastenmeister
