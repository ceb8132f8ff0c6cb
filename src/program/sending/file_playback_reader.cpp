/*
 * Reads a file for playback through a single cached block and hands it out as CP437 characters,
 * with jumps to the previous or next separator. The reading position and the start of the last
 * character are the shared state: next and skipNulBytes move both forward, and the backward jump
 * searches from the latter. Bytes from 0x80 up are taken as UTF-8 or CP437, decided when the first
 * one is met. The searches and the NUL skipping ask the source where data lies, so holes need not
 * be read.
 */
#include "program/sending/file_playback_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace tastenmeister {

// A block size of 0 is raised to 1, because loadBlock divides by it. The size is taken once, so
// the end stays fixed during playback.
PlaybackReader::PlaybackReader(ByteSource& source, size_t blockSize)
    : source_(source), size_(source.size()), block_(std::max<size_t>(blockSize, 1)) {}

void PlaybackReader::loadBlock(uint64_t offset) {
  // Blocks start at multiples of the block size: with 4096, offset 5000 loads from 4096. The last
  // block is cut at the end of the file.
  uint64_t start = offset - offset % block_.size();
  auto length = static_cast<size_t>(std::min<uint64_t>(block_.size(), size_ - start));
  // Forget the old block first: if reading throws, nothing stale stays.
  blockLength_ = 0;
  source_.readAt(start, std::span<uint8_t>(block_.data(), length));
  blockStart_ = start;
  blockLength_ = length;
}

uint8_t PlaybackReader::byteAt(uint64_t offset) {
  // The first test also keeps the unsigned subtraction from wrapping. With blockLength_ at 0 every
  // offset leads to a load.
  if (offset < blockStart_ || offset - blockStart_ >= blockLength_) loadBlock(offset);
  return block_[static_cast<size_t>(offset - blockStart_)];
}

std::optional<char32_t> PlaybackReader::utf8At(uint64_t offset, int& length) {
  char bytes[4];
  // Near the end fewer than four bytes are offered, so a character cut off there is never
  // completed from beyond the file.
  auto available = static_cast<size_t>(std::min<uint64_t>(4, size_ - offset));
  for (size_t i = 0; i < available; ++i) bytes[i] = static_cast<char>(byteAt(offset + i));
  auto decoded = decodeUtf8(std::string_view(bytes, available));
  if (!decoded) return std::nullopt;
  length = decoded->length;
  return decoded->codePoint;
}

// Tries to decode a stretch of the file starting at offset; one invalid sequence settles it as
// CP437. A character that begins inside the stretch may run past its end, since utf8At is bounded
// by the file size alone.
PlaybackReader::Coding PlaybackReader::probeFrom(uint64_t offset) {
  uint64_t end = offset + std::min(kUtf8Probe, size_ - offset);
  while (offset < end) {
    if (byteAt(offset) < 0x80) {
      ++offset;
      continue;
    }
    int length = 0;
    if (!utf8At(offset, length)) return Coding::kCp437;
    offset += static_cast<uint64_t>(length);
  }
  return Coding::kUtf8;
}

std::optional<uint8_t> PlaybackReader::next() {
  lastStart_ = position_;
  while (position_ < size_) {
    uint8_t byte = byteAt(position_);
    if (byte < 0x80) {
      ++position_;
      return byte;
    }
    if (coding_ == Coding::kUndecided) coding_ = probeFrom(position_);
    if (coding_ == Coding::kUtf8) {
      int length = 0;
      if (auto character = utf8At(position_, length)) {
        position_ += static_cast<uint64_t>(length);
        // A character without a CP437 counterpart is passed over silently, and the loop goes on to
        // the next one.
        if (auto mapped = unicodeToCp437(*character)) return *mapped;
        continue;
      }
      // Invalid UTF-8 beyond the probed stretch switches the rest to CP437, beginning with this
      // very byte, which is returned unchanged.
      coding_ = Coding::kCp437;
    }
    ++position_;
    return byte;
  }
  return std::nullopt;
}

uint64_t PlaybackReader::skipNulBytes() {
  // The common case from the block in hand, without asking the file system for holes.
  if (position_ >= size_ || byteAt(position_) != 0) return 0;
  const uint64_t start = position_;
  // In a hole this jumps straight to the next data; max keeps the position from moving back.
  uint64_t at = std::max(position_, source_.dataFrom(position_));
  if (at < size_) {
    // Called for its effect of loading the block that holds at. The scan ends with that block, so
    // a long run of stored NULs takes several calls, until one returns 0.
    byteAt(at);
    const uint8_t* block = block_.data();
    const uint8_t* other = std::find_if(block + (at - blockStart_), block + blockLength_,
                                        [](uint8_t byte) { return byte != 0; });
    at = blockStart_ + static_cast<uint64_t>(other - block);
  }
  if (at == start) return 0;
  position_ = at;
  // The last NUL skipped counts as the last character read, as if next had returned it.
  lastStart_ = at - 1;
  return at - start;
}

// Separators are never NUL, so a search passes the holes of a sparse file
// by without reading them: a jump across gigabytes of them reads no more than
// the data around them.
std::optional<uint64_t> PlaybackReader::findForward(uint8_t separator, uint64_t from) {
  while (from < size_) {
    from = std::max(from, source_.dataFrom(from));
    if (from >= size_) break;
    byteAt(from);
    auto offset = static_cast<size_t>(from - blockStart_);
    const void* hit = std::memchr(block_.data() + offset, separator, blockLength_ - offset);
    if (hit != nullptr)
      return blockStart_ + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - block_.data());
    // Goes on at the first byte of the following block, so each round makes progress.
    from = blockStart_ + blockLength_;
  }
  return std::nullopt;
}

std::optional<uint64_t> PlaybackReader::findBackward(uint8_t separator, uint64_t from) {
  for (;;) {
    std::optional<uint64_t> data = source_.dataUpTo(from);
    if (!data) return std::nullopt;
    from = std::min(from, *data);
    byteAt(from);
    // The byte at from itself belongs to the search, hence the 1.
    auto count = static_cast<size_t>(from - blockStart_) + 1;
    const void* hit = ::memrchr(block_.data(), separator, count);
    if (hit != nullptr)
      return blockStart_ + static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - block_.data());
    if (blockStart_ == 0) return std::nullopt;
    from = blockStart_ - 1;
  }
}

void PlaybackReader::jumpForward(uint8_t separator) {
  auto found = findForward(separator, position_);
  // Playback resumes just after the separator, or at the end when there is none.
  position_ = found ? *found + 1 : size_;
  lastStart_ = position_;
}

void PlaybackReader::jumpBackward(uint8_t separator) {
  std::optional<uint64_t> found;
  // Starting two before the last character passes over a separator directly in front of it. In "AB
  // CD", after "D" (offset 4) the search from 2 finds the space and returns to "C"; after "C"
  // (offset 3) it starts at 1, finds none and goes to the beginning.
  if (lastStart_ >= 2) found = findBackward(separator, lastStart_ - 2);
  position_ = found ? *found + 1 : 0;
  lastStart_ = position_;
}

// Sideways keys move by words, using the space, and vertical ones by sentences, using the full
// stop. At the matching end of the file a jump is ignored; only Esc returns false and so ends
// playback.
bool applyPlaybackKey(PlaybackReader& reader, uint8_t code) {
  // A scan code is also the plain key of the same byte, so "K" acts as left.
  switch (code) {
    case key::kEsc:
      return false;
    case scan::kLeft:
      if (reader.position() >= 1) reader.jumpBackward(' ');
      break;
    case scan::kRight:
      if (!reader.atEnd()) reader.jumpForward(' ');
      break;
    case scan::kDown:
      if (reader.position() >= 1) reader.jumpBackward('.');
      break;
    case scan::kUp:
      if (!reader.atEnd()) reader.jumpForward('.');
      break;
    default:
      break;
  }
  return true;
}

}  // namespace tastenmeister
