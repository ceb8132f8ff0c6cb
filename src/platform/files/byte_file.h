#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/file_descriptor.h"

namespace tastenmeister {

// Random access to a fixed number of bytes, read in blocks by the caller.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes, fixed when the source was opened.
  virtual uint64_t size() const = 0;
  // Fills out with the bytes from offset on; the caller keeps
  // offset + out.size() within size(). Throws RuntimeError when they can no
  // longer be read.
  virtual void readAt(uint64_t offset, std::span<uint8_t> out) = 0;

  // Where the source knows of holes (the unwritten stretches of a sparse
  // file, which read as NUL bytes), these let a search pass them by without
  // reading them. Both may name an offset whose byte is NUL all the same;
  // without holes they give offset back.
  // The first offset from offset on, below size(), that may hold a byte
  // other than NUL; size() when none does.
  virtual uint64_t dataFrom(uint64_t offset) { return offset; }
  // The last offset up to offset (below size()) that may hold a byte other
  // than NUL; nothing when every byte up to offset is NUL.
  virtual std::optional<uint64_t> dataUpTo(uint64_t offset) { return offset; }
};

// A file opened for reading only, with 64-bit positions.
class ByteFile final : public ByteSource {
 public:
  // Opens path without waiting on a FIFO or device. A failed open throws
  // RuntimeError naming location.
  ByteFile(const std::string& path, std::string location);
  ByteFile(ByteFile&& other) noexcept = default;
  ByteFile& operator=(ByteFile&&) = delete;

  // True for a plain file. A FIFO, device or socket has no size or position
  // and may never end, so it cannot be played.
  bool isRegular() const { return regular_; }
  uint64_t size() const override { return size_; }
  // A file that has become shorter since it was opened is a read error.
  void readAt(uint64_t offset, std::span<uint8_t> out) override;
  // From the file system's own record of the holes (SEEK_DATA).
  uint64_t dataFrom(uint64_t offset) override;
  std::optional<uint64_t> dataUpTo(uint64_t offset) override;
  // A failed close throws RuntimeError; the destructor closes quietly
  // when this was not called.
  void close();

 private:
  // The first data at or after offset as SEEK_DATA finds it.
  uint64_t seekData(uint64_t offset) const;

  FileDescriptor fd_;
  bool regular_ = false;
  uint64_t size_ = 0;
  std::string name_;
  std::string location_;
};

}  // namespace tastenmeister
