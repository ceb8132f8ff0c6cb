#include "platform/files/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/files/write_all.h"
#include "platform/program_end.h"

namespace tastenmeister {

namespace {

// The end-of-file mark of DOS text files and how far back from the end it counts.
constexpr char kEndOfFileMark = 26;
constexpr off_t kMarkSearchSpan = 128;

}  // namespace

void AppendFile::openForAppend(const std::string& file, std::string_view location) {
  // Write-only: opening a FIFO for reading too would make the program its own
  // reader, and whatever it wrote would stay unread in the pipe.
  open(file, O_WRONLY | O_APPEND, location);
  cutAtEndOfFileMark(location);
}

void AppendFile::create(const std::string& file, std::string_view location) {
  // No O_TRUNC: a file that exists but could not be opened for reading and
  // writing (write-only) keeps its contents; a read-only one still fails here.
  open(file, O_WRONLY | O_CREAT | O_APPEND, location);
}

void AppendFile::open(const std::string& file, int flags, std::string_view location) {
  name_ = file;
  // O_NONBLOCK: a FIFO that nobody reads must make the open or a write fail,
  // not hang the program (a plain file ignores the flag).
  fd_.reset(::open(name_.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd_.isOpen()) fail(errno, FileStep::kOpen, location);
}

void AppendFile::cutAtEndOfFileMark(std::string_view location) {
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) fail(errno, FileStep::kRead, location);
  // A pipe or device has no end to look at.
  if (!S_ISREG(status.st_mode)) return;
  // The tail is read through a descriptor of its own, as the one to write is write-only.
  FileDescriptor reader(::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!reader.isOpen()) fail(errno, FileStep::kOpen, location);
  struct stat same {};
  if (::fstat(reader.get(), &same) != 0) fail(errno, FileStep::kRead, location);
  // Renamed away meanwhile: the file being added to is the one to look at.
  if (same.st_ino != status.st_ino || same.st_dev != status.st_dev) return;
  off_t size = status.st_size;
  off_t start = size > kMarkSearchSpan ? size - kMarkSearchSpan : 0;
  std::array<char, kMarkSearchSpan> tail{};
  off_t got = 0;
  while (start + got < size) {
    ssize_t n = ::pread(reader.get(), tail.data() + got, static_cast<size_t>(size - start - got),
                        start + got);
    if (n < 0 && errno == EINTR) {
      endIfPending();
      continue;
    }
    if (n < 0) fail(errno, FileStep::kRead, location);
    if (n == 0) break;  // the file shrank meanwhile
    got += n;
  }
  for (off_t i = 0; i < got; ++i) {
    if (tail[static_cast<size_t>(i)] != kEndOfFileMark) continue;
    if (::ftruncate(fd_.get(), start + i) != 0) fail(errno, FileStep::kWrite, location);
    return;
  }
}

void AppendFile::write(std::string_view bytes, std::string_view location) {
  writeAllOrThrow(fd_.get(), bytes, location, name_);
}

void AppendFile::close(std::string_view location) {
  int fd = fd_.release();
  // Linux releases the descriptor even when close reports an error: no retry.
  if (::close(fd) != 0) fail(errno, FileStep::kClose, location);
}

void AppendFile::fail(int err, FileStep step, std::string_view location) {
  throwFileError(err, step, location, name_);
}

}  // namespace tastenmeister
