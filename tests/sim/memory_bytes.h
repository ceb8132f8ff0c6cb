#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/files/byte_file.h"

namespace tastenmeister {

// Bytes held in memory, as tests and fuzz targets feed the playback reader.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  void readAt(uint64_t offset, std::span<uint8_t> out) override {
    if (out.empty()) return;
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
  }

 private:
  std::string_view bytes_;
};

}  // namespace tastenmeister
