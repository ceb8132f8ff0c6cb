// The whole program on the simulated platform, fed from the fuzz bytes: the
// settings file, the file to play, and a timed script of keys, extended keys
// and Morse key presses that reaches the form and every mode. It must end
// only by running out of script or by its normal end, and what it saves must
// read back as the same ten texts.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "program/shell/program.h"
#include "sim/sim_platform.h"

namespace {

using tastenmeister::SimPlatform;

// Takes the fuzz bytes front to back; past the end every byte is 0.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  // A piece whose length the next byte gives.
  std::string_view piece() {
    size_t wanted = next();
    size_t length = std::min(wanted, size_ - std::min(at_, size_));
    std::string_view bytes(reinterpret_cast<const char*>(data_) + at_, length);
    at_ += length;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Two bytes an event: the top two bits of the first say what, the other six
// how long after the last event (squared, in ms: up to about 4 s); the
// second is the key code, the scan code, or whether the button goes down.
void scriptEvents(Bytes& bytes, SimPlatform& platform) {
  int64_t at = 0;
  while (!bytes.empty()) {
    uint8_t what = bytes.next();
    uint8_t value = bytes.next();
    int64_t step = what & 0x3F;
    at += step * step;
    switch (what >> 6) {
      case 0:
        platform.key(value, at);
        break;
      case 1:
        platform.extendedKey(value, at);
        break;
      default:
        platform.button((what >> 6) - 1, (value & 1) != 0, at);
        break;
    }
  }
}

const std::filesystem::path& scratchBase() {
  // A memory file system keeps the files of millions of runs cheap.
  static const std::filesystem::path base = [] {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                            : std::filesystem::path();
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  SimPlatform platform(scratchBase());
  // The first byte's low bit: whether the settings file is there at all.
  const bool haveSettings = (bytes.next() & 1) != 0;
  std::string_view settings = bytes.piece();
  if (haveSettings) platform.files().write("morsinit.txt", std::string(settings));
  // The file to play is "p"; a settings file whose first line is p names it.
  platform.files().write("p", std::string(bytes.piece()));
  platform.files().write("test.txt", "");
  if ((bytes.next() & 1) != 0) platform.boundTypeAhead();
  scriptEvents(bytes, platform);

  try {
    tastenmeister::runProgram(platform);
  } catch (const tastenmeister::ScriptEnded&) {
    return 0;
  }
  // The normal end saved ten lines, each of at most 80 characters and CR LF.
  // (A Ctrl+Z typed into a field is saved as it is, and ends the reading of
  // the file at the next start, as the settings file's rules say.)
  const std::string file = platform.files().read("morsinit.txt");
  std::string_view saved = file;
  for (int line = 0; line < 10; ++line) {
    size_t end = saved.find("\r\n");
    // npos, for a missing line end, is far beyond 80.
    if (end > 80 || saved.substr(0, end).find('\r') != std::string_view::npos) {
      __builtin_trap();
    }
    saved.remove_prefix(end + 2);
  }
  if (!saved.empty()) __builtin_trap();
  return 0;
}
