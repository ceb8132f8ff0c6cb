#include "platform/files/byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files/error_numbers.h"
#include "platform/files/runtime_error.h"
#include "platform/program_end.h"

namespace tastenmeister {

ByteFile::ByteFile(const std::string& path, std::string location)
    : name_(path), location_(std::move(location)) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  fd_.reset(::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd_.isOpen()) throwFileError(errno, FileStep::kOpen, location_, name_);
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) throwFileError(errno, FileStep::kOpen, location_, name_);
  regular_ = S_ISREG(info.st_mode);
  size_ = regular_ ? static_cast<uint64_t>(info.st_size) : 0;
}

void ByteFile::readAt(uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t got =
        ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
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

uint64_t ByteFile::seekData(uint64_t offset) const {
  off_t found = ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_DATA);
  if (found >= 0) return std::min(static_cast<uint64_t>(found), size_);
  // ENXIO: nothing but a hole from offset to the end, unless the file has
  // become shorter: reading then tells so. Any other failure (no such search
  // here) also leaves the bytes to be read.
  struct stat now {};
  if (errno != ENXIO || ::fstat(fd_.get(), &now) != 0 || static_cast<uint64_t>(now.st_size) < size_)
    return offset;
  return size_;
}

uint64_t ByteFile::dataFrom(uint64_t offset) {
  return offset >= size_ ? size_ : seekData(offset);
}

std::optional<uint64_t> ByteFile::dataUpTo(uint64_t offset) {
  if (seekData(offset) == offset) return offset;
  // SEEK_DATA only looks forward: the last data before offset is found by
  // halving, as the lowest start from which it finds nothing up to offset.
  if (seekData(0) > offset) return std::nullopt;
  uint64_t low = 0;        // data at or after it lies at or before offset
  uint64_t high = offset;  // none does
  while (high - low > 1) {
    uint64_t middle = low + (high - low) / 2;
    (seekData(middle) <= offset ? low : high) = middle;
  }
  return low;
}

void ByteFile::close() {
  int fd = fd_.release();
  if (fd >= 0 && ::close(fd) != 0) throwFileError(errno, FileStep::kClose, location_, name_);
}

}  // namespace tastenmeister
