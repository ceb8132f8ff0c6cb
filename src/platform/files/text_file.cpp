#include "platform/files/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/error_numbers.h"
#include "platform/files/file_descriptor.h"
#include "platform/files/host_path.h"
#include "platform/files/runtime_error.h"
#include "platform/files/write_all.h"
#include "platform/program_end.h"

namespace tastenmeister {

namespace {

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinkHops = 40;
constexpr size_t kReadBlock = 16 * 1024;
constexpr int kTempNameTries = 100;
// How long a save waits for another copy of the program to finish its own.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr long kLockRetryNs = 5'000'000;
// Of a file written in place, up to this much is kept for putting back whole;
// of a larger one only the bytes that the new ones cover.
constexpr size_t kKeepWhole = 1024 * 1024;

// Closes fd and reports a failed close as a failed step.
void closeChecked(FileDescriptor& file, std::string_view location, const std::string& path) {
  if (::close(file.release()) != 0) throwFileError(errno, FileStep::kClose, location, path);
}

// The file that path names once every symbolic link at its end is followed.
// The file itself need not exist: a dangling link names the file to create.
std::string followLinks(std::string path, std::string_view location) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0) throwFileError(errno, FileStep::kOpen, location, path);
    if (static_cast<size_t>(length) == sizeof target) {
      throwFileError(ENAMETOOLONG, FileStep::kOpen, location, path);
    }
    path = joinPath(parentFolder(path), std::string_view(target, static_cast<size_t>(length)));
  }
  throwFileError(ELOOP, FileStep::kOpen, location, path);
}

// The temporary files of saves to target are named ".NAME.tmpPID-N".
std::string tempStem(const std::string& target) {
  return "." + std::string(lastName(target)) + ".tmp";
}

// Removes the temporary files that saves of processes no longer running left
// beside target (a save that was killed half way).
void removeLeftoverTemps(const std::string& target) {
  const std::string stem = tempStem(target);
  const std::string folder = parentFolder(target);
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.empty() ? "." : folder.c_str()),
                                              ::closedir);
  if (!entries) return;
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string name = entry->d_name;
    if (name.compare(0, stem.size(), stem) != 0) continue;
    size_t dash = name.find('-', stem.size());
    std::string pid = name.substr(stem.size(), dash - stem.size());
    if (dash == std::string::npos || pid.empty() || pid.size() > 9 ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    pid_t owner = static_cast<pid_t>(std::stol(pid));
    if (owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH)) {
      ::unlink(joinPath(folder, name).c_str());
    }
  }
}

// A new, empty file beside target, removed again unless keep() is called.
class TempFile {
 public:
  // Fails with errno set when the folder takes no new file.
  static std::optional<TempFile> create(const std::string& target) {
    std::string stem = tempStem(target) + std::to_string(::getpid());
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
      std::string path = joinPath(parentFolder(target), stem + "-" + std::to_string(attempt));
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd >= 0) return std::optional<TempFile>(std::in_place, std::move(path), fd);
      if (errno != EEXIST) break;
    }
    return std::nullopt;
  }
  TempFile(std::string path, int fd) : path_(std::move(path)), file_(fd) {}
  ~TempFile() {
    if (!kept_) {
      file_.reset();
      ::unlink(path_.c_str());
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  FileDescriptor& file() { return file_; }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  FileDescriptor file_;
  bool kept_ = false;
};

// Makes the rename itself durable. The new contents are in place whether or
// not this succeeds, and some file systems refuse to sync a folder.
void syncFolderOf(const std::string& file) {
  const std::string folder = parentFolder(file);
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Extended attributes (ACLs among them) stay with the old file on a rename.
// The security label is left out: a new file in the same folder gets it too.
bool hasExtendedAttributes(int fd) {
  char names[4096];
  ssize_t length = ::flistxattr(fd, names, sizeof names);
  if (length < 0) return errno == ERANGE;
  for (ssize_t at = 0; at < length;) {
    std::string_view name(names + at);
    if (name != "security.selinux") return true;
    at += static_cast<ssize_t>(name.size()) + 1;
  }
  return false;
}

// A full disk, a size limit or a quota: writing over the present file may
// still work where a second copy of it cannot be made.
bool outOfRoom(int err) {
  return err == ENOSPC || err == EFBIG || err == EDQUOT;
}

// Replaces target by a new file holding bytes. With old (the present file's
// status) the new file takes its owner, group and permission bits, and false
// says that this cannot be done here (the folder takes no new file, there is
// no room for a second copy, the owner cannot be given, the rename is
// refused): the caller writes in place.
bool replaceByRename(const std::string& target, std::string_view bytes, const struct stat* old,
                     std::string_view location) {
  std::optional<TempFile> temp = TempFile::create(target);
  if (!temp) {
    if (old != nullptr) return false;
    throwFileError(errno, FileStep::kOpen, location, target);
  }
  int fd = temp->file().get();
  if (old != nullptr) {
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0) return false;
    if ((fresh.st_uid != old->st_uid || fresh.st_gid != old->st_gid) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      return false;
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) return false;
  }
  // The temporary file goes away with temp on every way out below.
  auto failed = [&](int err) {
    if (old != nullptr && outOfRoom(err)) return false;
    throwFileError(err, FileStep::kWrite, location, target);
  };
  size_t written = 0;
  if (int err = writeAllOrError(fd, bytes, written); err != 0) return failed(err);
  if (::fsync(fd) != 0) return failed(errno);
  if (::close(temp->file().release()) != 0) return failed(errno);
  if (::rename(temp->path().c_str(), target.c_str()) != 0) {
    if (old != nullptr) return false;
    throwFileError(errno, FileStep::kWrite, location, target);
  }
  temp->keep();
  syncFolderOf(target);
  return true;
}

// The first length bytes of target while it is still the file that present
// describes, for putting back; empty when they cannot be read.
std::string bytesToKeep(const std::string& target, const struct stat& present, size_t length) {
  FileDescriptor reader(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (reader.get() < 0 || ::fstat(reader.get(), &status) != 0 || status.st_ino != present.st_ino ||
      status.st_dev != present.st_dev) {
    return {};
  }
  std::string kept(length, '\0');
  size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(reader.get(), kept.data() + got, length - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) {
      endIfPending();
      continue;
    }
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  kept.resize(got);
  return kept;
}

// Puts previous back over the first touched bytes of fd and gives the file
// its old length again. Best effort: the failure that led here is the one
// to report.
void putBack(int fd, std::string_view previous, size_t touched, off_t oldSize) {
  const size_t length = std::min(previous.size(), touched);
  for (size_t done = 0; done < length;) {
    ssize_t n = ::pwrite(fd, previous.data() + done, length - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  (void)!::ftruncate(fd, oldSize);
  ::fsync(fd);
}

// Writes bytes over the start of the regular file open in file, then cuts
// the file to their length: its length changes only once the new bytes are
// there. On any failure the old bytes and the old length are put back.
void overwriteInPlace(FileDescriptor& file, const struct stat& present, const std::string& target,
                      std::string_view bytes, std::string_view location) {
  const size_t oldSize = static_cast<size_t>(present.st_size);
  const size_t keep = oldSize <= kKeepWhole ? oldSize : std::min(bytes.size(), oldSize);
  const std::string previous = bytesToKeep(target, present, keep);
  size_t written = 0;
  auto fail = [&](int err) {
    putBack(file.get(), previous, written, present.st_size);
    throwFileError(err, FileStep::kWrite, location, target);
  };
  if (int err = writeAllOrError(file.get(), bytes, written); err != 0) fail(err);
  // The new bytes safely there first, before the old tail is cut off.
  if (::fsync(file.get()) != 0) fail(errno);
  if (oldSize > bytes.size() && ::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) {
    fail(errno);
  }
  if (::fsync(file.get()) != 0) fail(errno);
  closeChecked(file, location, target);
}

// Waits, up to giveUp, for the lock that every save of the file takes on
// it; false when another program holds it all that time. A file system
// without locks saves unlocked, as before locks were taken.
bool lockForSave(int fd, std::chrono::steady_clock::time_point giveUp) {
  for (;;) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
    if (errno == EINTR) {
      endIfPending();
      continue;
    }
    if (errno != EAGAIN && errno != EACCES) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    struct timespec pause {
      0, kLockRetryNs
    };
    if (::nanosleep(&pause, nullptr) != 0) endIfPending();
  }
}

// The present file at target opened for writing and locked against other
// saves; not open when there is no file. A device or FIFO is not locked.
// Another save that held the lock may have renamed a new file into place
// meanwhile: then that one is opened and locked.
FileDescriptor openLockedForSave(const std::string& target, std::string_view location) {
  const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    // Opening the present file for writing is the access test: a read-only file
    // refuses the save even where its folder would take a new file.
    FileDescriptor present(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (present.get() < 0) {
      if (errno == ENOENT) return present;
      throwFileError(errno, FileStep::kOpen, location, target);
    }
    struct stat opened {};
    if (::fstat(present.get(), &opened) != 0) {
      throwFileError(errno, FileStep::kOpen, location, target);
    }
    if (!S_ISREG(opened.st_mode)) return present;
    if (!lockForSave(present.get(), giveUp)) {
      throw RuntimeError(5, std::string(location),
                         "Datei \"" + target + "\": von einem anderen Programm gesperrt");
    }
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0) {
      if (errno == ENOENT) return FileDescriptor();
      throwFileError(errno, FileStep::kOpen, location, target);
    }
    if (now.st_ino == opened.st_ino && now.st_dev == opened.st_dev) return present;
  }
}

}  // namespace

void readFileBlocks(const std::string& path, std::string_view location,
                    const std::function<bool(std::string_view)>& onBlock) {
  // Without O_NONBLOCK a FIFO would hold the start up until something writes to it.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) throwFileError(errno, FileStep::kOpen, location, path);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    throwFileError(errno, FileStep::kRead, location, path);
  }
  const bool regular = S_ISREG(status.st_mode);
  std::string block(kReadBlock, '\0');
  for (;;) {
    ssize_t got = ::read(file.get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) {
      endIfPending();
      continue;
    }
    // A pipe or device has no end of its own: what it holds now, no more.
    if (got < 0 && !regular && errno == EAGAIN) break;
    if (got < 0) throwFileError(errno, FileStep::kRead, location, path);
    if (got == 0) break;
    if (!onBlock(std::string_view(block.data(), static_cast<size_t>(got))) || !regular) break;
    // Skipping a line through a huge file still ends at once on SIGTERM.
    endIfPending();
  }
  closeChecked(file, location, path);
}

void replaceFile(const std::string& path, std::string_view bytes, std::string_view location) {
  const std::string target = followLinks(path, location);
  removeLeftoverTemps(target);

  // The lock is held until present closes, after the rename or the last flush.
  FileDescriptor present = openLockedForSave(target, location);
  if (!present.isOpen()) {
    // A new file comes into place whole by its rename: there is nothing to lock yet.
    replaceByRename(target, bytes, nullptr, location);
    return;
  }
  struct stat old {};
  if (::fstat(present.get(), &old) != 0) {
    throwFileError(errno, FileStep::kOpen, location, target);
  }
  // Renaming would put a plain file where a device or a pipe stood.
  if (!S_ISREG(old.st_mode)) {
    writeAllOrThrow(present.get(), bytes, location, target);
    closeChecked(present, location, target);
    return;
  }
  const bool renameKeepsAll = old.st_nlink == 1 && !hasExtendedAttributes(present.get());
  if (renameKeepsAll && replaceByRename(target, bytes, &old, location)) return;
  overwriteInPlace(present, old, target, bytes, location);
}

}  // namespace tastenmeister
