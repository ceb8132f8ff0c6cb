#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/program_end.h"

namespace tastenmeister {

namespace {

// The end-of-file mark of DOS text files and how far back from the end it counts.
constexpr char kEndOfFileMark = 26;
constexpr off_t kMarkSearchSpan = 128;

}  // namespace

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendFile::openForAppend(const std::filesystem::path& file, std::string_view location) {
  open(file, O_RDWR | O_APPEND, location);
  cutAtEndOfFileMark(location);
}

void AppendFile::create(const std::filesystem::path& file, std::string_view location) {
  // No O_TRUNC: a file that exists but could not be opened for reading and
  // writing (write-only) keeps its contents; a read-only one still fails here.
  open(file, O_WRONLY | O_CREAT | O_APPEND, location);
}

void AppendFile::open(const std::filesystem::path& file, int flags, std::string_view location) {
  if (fd_ >= 0) ::close(fd_);
  name_ = file.string();
  // O_NONBLOCK: a FIFO that nobody reads must make a write fail, not hang
  // the program (a plain file ignores the flag).
  fd_ = ::open(name_.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) fail(errno, FileStep::kOpen, location);
}

void AppendFile::cutAtEndOfFileMark(std::string_view location) {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) fail(errno, FileStep::kRead, location);
  off_t size = status.st_size;
  off_t start = size > kMarkSearchSpan ? size - kMarkSearchSpan : 0;
  std::array<char, kMarkSearchSpan> tail{};
  off_t got = 0;
  while (start + got < size) {
    ssize_t n =
        ::pread(fd_, tail.data() + got, static_cast<size_t>(size - start - got), start + got);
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
    if (::ftruncate(fd_, start + i) != 0) fail(errno, FileStep::kWrite, location);
    return;
  }
}

void AppendFile::write(std::string_view bytes, std::string_view location) {
  writeAllOrThrow(fd_, bytes, location, name_);
}

void AppendFile::close(std::string_view location) {
  int fd = fd_;
  fd_ = -1;
  // Linux releases the descriptor even when close reports an error: no retry.
  if (::close(fd) != 0) fail(errno, FileStep::kClose, location);
}

void AppendFile::fail(int err, FileStep step, std::string_view location) {
  throwFileError(err, step, location, name_);
}

}  // namespace tastenmeister
