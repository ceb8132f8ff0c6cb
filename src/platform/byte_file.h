#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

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
};

// A file opened for reading only, with 64-bit positions.
class ByteFile final : public ByteSource {
 public:
  // Opens path without waiting on a FIFO or device. A failed open throws
  // RuntimeError naming location.
  ByteFile(const std::filesystem::path& path, std::string location);
  ~ByteFile() override;
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&&) = delete;

  // True for a plain file. A FIFO, device or socket has no size or position
  // and may never end, so it cannot be played.
  bool isRegular() const { return regular_; }
  uint64_t size() const override { return size_; }
  // A file that has become shorter since it was opened is a read error.
  void readAt(uint64_t offset, std::span<uint8_t> out) override;
  // A failed close throws RuntimeError; the destructor closes quietly
  // when this was not called.
  void close();

 private:
  int fd_ = -1;
  bool regular_ = false;
  uint64_t size_ = 0;
  std::string name_;
  std::string location_;
};

}  // namespace tastenmeister
