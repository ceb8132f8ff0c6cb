/*
 * Opens a file read-only, records its type and size once, and then serves reads at explicit
 * offsets. Reads go through pread, so calls share no file position. System call failures other
 * than EINTR are thrown with location_ and name_, except in the destructor.
 */
#include "platform/byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/program_end.h"
#include "platform/runtime_error.h"

namespace tastenmeister {

ByteFile::ByteFile(const std::filesystem::path& path, std::string location)
    : name_(path.string()), location_(std::move(location)) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  fd_ = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throwFileError(errno, FileStep::kOpen, location_, name_);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    // Saved first because close may change errno. The destructor does not run for a throwing
    // constructor, so the descriptor is closed here.
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    throwFileError(err, FileStep::kOpen, location_, name_);
  }
  regular_ = S_ISREG(info.st_mode);
  size_ = regular_ ? static_cast<uint64_t>(info.st_size) : 0;
}

// The source is left with -1, so only the new object closes the descriptor.
ByteFile::ByteFile(ByteFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      regular_(other.regular_),
      size_(other.size_),
      name_(std::move(other.name_)),
      location_(std::move(other.location_)) {}

ByteFile::~ByteFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ByteFile::readAt(uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    // pread may deliver less than asked: after 300 of 1000 bytes, the next call asks for 700 at
    // offset + 300.
    ssize_t got =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        endIfPending();
        continue;
      }
      throwFileError(errno, FileStep::kRead, location_, name_);
    }
    if (got == 0) {
      throw RuntimeError(100, location_,
                         "Datei \"" + name_ + "\": seit dem Öffnen kürzer geworden");
    }
    done += static_cast<size_t>(got);
  }
}

void ByteFile::close() {
  int fd = fd_;
  // Cleared before closing, so neither a second call nor the destructor closes the same number
  // again.
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) throwFileError(errno, FileStep::kClose, location_, name_);
}

}  // namespace tastenmeister
