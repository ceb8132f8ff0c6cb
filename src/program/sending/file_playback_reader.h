#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/byte_file.h"

namespace tastenmeister {

// The played file as file playback sees it: the next CP437 byte to show and
// sound, and the word and sentence jumps. Positions are byte offsets from 0.
//
// Text that turns out to be UTF-8 plays as its characters in CP437; anything
// else plays byte for byte. ASCII is the same either way, so the choice is
// made at the first byte above 127 that comes up: UTF-8 when the bytes from
// there on (up to kUtf8Probe of them) are valid UTF-8. An invalid sequence
// met later means the file was not UTF-8 after all, and the rest of the
// playback goes byte for byte.
class PlaybackReader {
 public:
  static constexpr size_t kDefaultBlockSize = 256 * 1024;
  static constexpr uint64_t kUtf8Probe = 64 * 1024;

  // Reads source in aligned blocks of blockSize bytes (at least 1).
  explicit PlaybackReader(ByteSource& source, size_t blockSize = kDefaultBlockSize);

  // The offset of the next byte to read.
  uint64_t position() const { return position_; }
  bool atEnd() const { return position_ >= size_; }

  // The next byte to play, or nothing at the end. Characters without a
  // CP437 form are passed over.
  std::optional<uint8_t> next();
  // Takes the NUL bytes from the position on, as next() would give them one
  // by one, and says how many: 0 when the next byte is none. A hole of a
  // sparse file is passed whole without being read; of bytes that are read,
  // at most one block is taken per call.
  uint64_t skipNulBytes();

  // On to just after the next separator byte, or to the end.
  void jumpForward(uint8_t separator);
  // Back to just after a separator, or to the start. The search begins two
  // bytes before where the last played character was looked for: inside a
  // word that is the start of the word, and on its first letter (where every
  // jump lands) the start of the word before, so each press goes further.
  void jumpBackward(uint8_t separator);

 private:
  enum class Coding { kUndecided, kUtf8, kCp437 };

  uint8_t byteAt(uint64_t offset);
  void loadBlock(uint64_t offset);
  // The UTF-8 character starting at offset, if it is one.
  std::optional<char32_t> utf8At(uint64_t offset, int& length);
  Coding probeFrom(uint64_t offset);
  std::optional<uint64_t> findForward(uint8_t separator, uint64_t from);
  std::optional<uint64_t> findBackward(uint8_t separator, uint64_t from);

  ByteSource& source_;
  uint64_t size_;
  uint64_t position_ = 0;
  // Where the last call of next() began, or where the last jump landed.
  uint64_t lastStart_ = 0;
  Coding coding_ = Coding::kUndecided;
  std::vector<uint8_t> block_;
  uint64_t blockStart_ = 0;
  size_t blockLength_ = 0;
};

// Acts on one key code of file playback (an extended key by its scan code):
// left/right or "K"/"M" a word, down/up or "P"/"H" a sentence back/forward.
// False for Esc, which stops the playback.
bool applyPlaybackKey(PlaybackReader& reader, uint8_t code);

}  // namespace tastenmeister
