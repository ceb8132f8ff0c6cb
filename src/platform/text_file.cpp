#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "platform/runtime_error.h"

namespace tastenmeister {

namespace {

namespace fs = std::filesystem;

// As many links as the kernel itself follows before it gives up.
constexpr int kMaxLinkHops = 40;
constexpr size_t kReadBlock = 64 * 1024;
constexpr int kTempNameTries = 100;

// Closes its descriptor unless it was handed back with release().
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Closes fd and reports a failed close as a failed step.
void closeChecked(FileHandle& file, std::string_view location, const fs::path& path) {
  if (::close(file.release()) != 0)
    throwFileError(errno, FileStep::kClose, location, path.string());
}

// The file that path names once every symbolic link at its end is followed.
// The file itself need not exist: a dangling link names the file to create.
fs::path followLinks(fs::path path, std::string_view location) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0) throwFileError(errno, FileStep::kOpen, location, path.string());
    if (static_cast<size_t>(length) == sizeof target) {
      throwFileError(ENAMETOOLONG, FileStep::kOpen, location, path.string());
    }
    fs::path next(std::string(target, static_cast<size_t>(length)));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  throwFileError(ELOOP, FileStep::kOpen, location, path.string());
}

// A new, empty file beside target, removed again unless keep() is called.
class TempFile {
 public:
  TempFile(const fs::path& target, std::string_view location) {
    std::string stem = "." + target.filename().string() + ".tmp" + std::to_string(::getpid());
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
      path_ = target.parent_path() / (stem + "-" + std::to_string(attempt));
      int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        file_.emplace(fd);
        return;
      }
      if (errno != EEXIST) break;
    }
    throwFileError(errno, FileStep::kOpen, location, target.string());
  }
  ~TempFile() {
    if (!kept_) {
      file_.reset();
      ::unlink(path_.c_str());
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  FileHandle& file() { return *file_; }
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  std::optional<FileHandle> file_;
  bool kept_ = false;
};

void writeInPlace(const fs::path& target, std::string_view bytes, std::string_view location) {
  FileHandle file(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) throwFileError(errno, FileStep::kOpen, location, target.string());
  writeAllOrThrow(file.get(), bytes, location, target.string());
  closeChecked(file, location, target);
}

// Makes the rename itself durable. The new contents are in place whether or
// not this succeeds, and some file systems refuse to sync a folder.
void syncFolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string readWholeFile(const fs::path& path, std::string_view location) {
  // Without O_NONBLOCK a FIFO would hold the start up until something writes to it.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) throwFileError(errno, FileStep::kOpen, location, path.string());
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    throwFileError(errno, FileStep::kRead, location, path.string());
  }
  const bool regular = S_ISREG(status.st_mode);
  size_t block = kReadBlock;
  if (regular && status.st_size > 0) {
    // One block that takes the whole file, and one read more to see its end.
    block = std::max(block, static_cast<size_t>(status.st_size) + 1);
  }
  std::string bytes;
  size_t used = 0;
  for (;;) {
    bytes.resize(used + block);
    ssize_t got = ::read(file.get(), bytes.data() + used, block);
    if (got < 0 && errno == EINTR) continue;
    // A pipe or device has no end of its own: what it holds now, and no more
    // than a block, since only the first lines are ever read.
    if (got < 0 && !regular && errno == EAGAIN) break;
    if (got < 0) throwFileError(errno, FileStep::kRead, location, path.string());
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (!regular) break;
    block = kReadBlock;
  }
  bytes.resize(used);
  closeChecked(file, location, path);
  return bytes;
}

void replaceFile(const fs::path& path, std::string_view bytes, std::string_view location) {
  const fs::path target = followLinks(path, location);

  // Opening the present file for writing is the access test: a read-only file
  // refuses the save even where its folder would take a new file.
  struct stat old {};
  bool existing = false;
  {
    FileHandle present(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (present.get() >= 0) {
      if (::fstat(present.get(), &old) != 0) {
        throwFileError(errno, FileStep::kOpen, location, target.string());
      }
      existing = true;
    } else if (errno != ENOENT) {
      throwFileError(errno, FileStep::kOpen, location, target.string());
    }
  }
  // Renaming would put a plain file where a device or a pipe stood.
  if (existing && !S_ISREG(old.st_mode)) {
    writeInPlace(target, bytes, location);
    return;
  }

  TempFile temp(target, location);
  int fd = temp.file().get();
  if (existing && ::fchmod(fd, old.st_mode & 07777) != 0) {
    throwFileError(errno, FileStep::kOpen, location, target.string());
  }
  writeAllOrThrow(fd, bytes, location, target.string());
  if (::fsync(fd) != 0) throwFileError(errno, FileStep::kWrite, location, target.string());
  closeChecked(temp.file(), location, target);
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    throwFileError(errno, FileStep::kWrite, location, target.string());
  }
  temp.keep();
  syncFolderOf(target);
}

}  // namespace tastenmeister
