#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/runtime_error.h"
#include "program/sending/file_playback_reader.h"
#include "sim/playback_script.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

using namespace std::string_literals;

TEST(PlaybackReader, DecodesUtf8TextAndLeavesOtherTextAsItIs) {
  struct Case {
    std::string file;
    std::string played;  // CP437
  };
  const std::string ascii70k(70'000, 'a');
  const std::vector<Case> cases = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\x81\xE1"
       "e"},
      {"a\xF0\x9F\x98\x80"
       "b\xE2\x82\xAC",
       "ab"},  // no CP437 form: passed over
      {"\xEF\xBB\xBF"
       "ab",
       "ab"},  // byte order mark
      {"Gr\x81\xE1"
       "e",
       "Gr\x81\xE1"
       "e"},                                     // CP437 text
      {"\xC3\xBC x \xFF", "\xC3\xBC x \xFF"},    // invalid further on
      {"\xC0\xAF\xC3\xBC", "\xC0\xAF\xC3\xBC"},  // overlong form
      {"\xED\xA0\x80", "\xED\xA0\x80"},          // surrogate
      {"ab\xC3", "ab\xC3"},                      // cut off at the end
      {"\x01\x7F\xE2\x98\xBA", "\x01\x7F\x01"},  // the smiling face glyph
      {"", ""},
      // An invalid byte beyond the first look: UTF-8 up to it, bytes after it.
      {"\xC3\xBC" + ascii70k + "\xFF\xC3\xBC", "\x81" + ascii70k + "\xFF\xC3\xBC"},
  };
  for (const Case& c : cases) {
    for (size_t blockSize : {size_t{1}, size_t{3}, PlaybackReader::kDefaultBlockSize}) {
      SCOPED_TRACE("file of " + std::to_string(c.file.size()) + " bytes starting \"" +
                   c.file.substr(0, 12) + "\", block " + std::to_string(blockSize));
      EXPECT_EQ(c.played, playbackScript(c.file, {}, blockSize));
    }
  }
}

TEST(PlaybackReader, JumpsDoNotDependOnTheBlockSize) {
  // Keys: K/M word back/forward, P/H sentence back/forward, 0 none.
  struct Case {
    std::string file;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"eins zwei drei. vier fuenf. sechs sieben", "\0\0\0\0\0\0\0MMK\0\0KKK"s},
      {"eins zwei drei. vier fuenf. sechs sieben", "HHH\0P\0\0PP\0\0\0\0\0PPP"s},
      {"ab. \xC3\xBC\xC3\x9F cd. \xF0\x9F\x98\x80 ef", "\0\0\0\0\0KPHMMK\0KK"s},
      {"       ", "MKMKMKKK"},
      {"..........", "PPHPHHPPP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file \"" + c.file + "\"");
    std::string reference = playbackScript(c.file, c.keys);
    for (size_t blockSize = 1; blockSize <= 7; ++blockSize) {
      EXPECT_EQ(reference, playbackScript(c.file, c.keys, blockSize)) << "block " << blockSize;
    }
  }
}

// A large file of "x" with a few other bytes, made up as it is read.
class MarkedBytes final : public ByteSource {
 public:
  MarkedBytes(uint64_t size, std::map<uint64_t, uint8_t> marks)
      : size_(size), marks_(std::move(marks)) {}
  uint64_t size() const override { return size_; }
  void readAt(uint64_t offset, std::span<uint8_t> out) override {
    std::memset(out.data(), 'x', out.size());
    for (auto it = marks_.lower_bound(offset);
         it != marks_.end() && it->first < offset + out.size(); ++it) {
      out[static_cast<size_t>(it->first - offset)] = it->second;
    }
  }

 private:
  uint64_t size_;
  std::map<uint64_t, uint8_t> marks_;
};

TEST(PlaybackReader, PositionsBeyondFourGibibytes) {
  constexpr uint64_t k4G = uint64_t{1} << 32;
  MarkedBytes source(k4G + 4, {{0, 'a'}, {k4G + 1, ' '}, {k4G + 2, 'b'}, {k4G + 3, '.'}});
  PlaybackReader reader(source);
  EXPECT_EQ('a', reader.next());
  reader.jumpForward(' ');
  EXPECT_EQ(k4G + 2, reader.position());
  EXPECT_EQ('b', reader.next());
  EXPECT_EQ('.', reader.next());
  EXPECT_TRUE(reader.atEnd());
  reader.jumpBackward(' ');  // from the "." back to "b", just after the space
  EXPECT_EQ(k4G + 2, reader.position());
  reader.jumpBackward(' ');  // no space before that one: the start
  EXPECT_EQ(0u, reader.position());
}

// Counts the bytes read from another source, and fails a read once more
// than limit bytes have been read in all.
class CountedReads final : public ByteSource {
 public:
  CountedReads(ByteSource& source, uint64_t limit) : source_(source), limit_(limit) {}
  uint64_t size() const override { return source_.size(); }
  void readAt(uint64_t offset, std::span<uint8_t> out) override {
    read += out.size();
    if (read > limit_) throw std::runtime_error("read " + std::to_string(read) + " bytes");
    source_.readAt(offset, out);
  }
  uint64_t dataFrom(uint64_t offset) override { return source_.dataFrom(offset); }
  std::optional<uint64_t> dataUpTo(uint64_t offset) override { return source_.dataUpTo(offset); }
  uint64_t read = 0;

 private:
  ByteSource& source_;
  uint64_t limit_;
};

// A sparse file: a few stretches of bytes, NUL holes between and after them.
class SparseBytes final : public ByteSource {
 public:
  SparseBytes(uint64_t size, std::map<uint64_t, std::string> data)
      : size_(size), data_(std::move(data)) {}
  uint64_t size() const override { return size_; }
  void readAt(uint64_t offset, std::span<uint8_t> out) override {
    std::memset(out.data(), 0, out.size());
    for (const auto& [start, bytes] : data_) {
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (start + i >= offset && start + i < offset + out.size())
          out[static_cast<size_t>(start + i - offset)] = static_cast<uint8_t>(bytes[i]);
      }
    }
  }
  uint64_t dataFrom(uint64_t offset) override {
    for (const auto& [start, bytes] : data_) {
      if (offset < start + bytes.size()) return std::max(offset, start);
    }
    return size_;
  }
  std::optional<uint64_t> dataUpTo(uint64_t offset) override {
    std::optional<uint64_t> last;
    for (const auto& [start, bytes] : data_) {
      if (start <= offset) last = std::min<uint64_t>(offset, start + bytes.size() - 1);
    }
    return last;
  }

 private:
  uint64_t size_;
  std::map<uint64_t, std::string> data_;
};

constexpr uint64_t k20G = uint64_t{20} << 30;

// The jumps of a playback across a 20 GiB hole; the hole's NUL bytes play
// as they are (one is played where a jump lands in the hole).
void jumpAcrossTheHole(ByteSource& file) {
  CountedReads counted(file, 4 * PlaybackReader::kDefaultBlockSize);
  PlaybackReader reader(counted);
  EXPECT_EQ('e', reader.next());
  reader.jumpForward(' ');  // to "zwei"
  EXPECT_EQ(5u, reader.position());
  reader.jumpForward(' ');  // across the hole to "vier"
  EXPECT_EQ(k20G + 5, reader.position());
  EXPECT_EQ('v', reader.next());
  reader.jumpForward('.');  // past "vier.", into the hole after it
  EXPECT_EQ(k20G + 10, reader.position());
  EXPECT_EQ(0, reader.next());
  reader.jumpBackward(' ');  // back to "vier"
  EXPECT_EQ(k20G + 5, reader.position());
  reader.jumpBackward(' ');  // across the hole back to "zwei"
  EXPECT_EQ(5u, reader.position());
  reader.jumpBackward('.');  // no sentence end before: the start
  EXPECT_EQ(0u, reader.position());
  reader.jumpForward('.');
  EXPECT_EQ(k20G + 10, reader.position());
  EXPECT_LE(counted.read, 4 * PlaybackReader::kDefaultBlockSize);
}

TEST(PlaybackReader, JumpsPassHolesByWithoutReadingThem) {
  SparseBytes file(k20G + 4096, {{0, "eins zwei"}, {k20G, "drei vier."}});
  jumpAcrossTheHole(file);
}

// A source that does not know where its holes are: every byte is read.
class WithoutHoles final : public ByteSource {
 public:
  explicit WithoutHoles(ByteSource& source) : source_(source) {}
  uint64_t size() const override { return source_.size(); }
  void readAt(uint64_t offset, std::span<uint8_t> out) override { source_.readAt(offset, out); }

 private:
  ByteSource& source_;
};

// A run of NUL bytes is taken as next() would give them, and ends where
// another byte comes: a hole at once without reading it, NUL bytes that are
// read a block at a time (so that the mode can look at the keys between).
TEST(PlaybackReader, NulBytesAreTakenAsARunAHoleAtOnce) {
  constexpr uint64_t k4G = uint64_t{1} << 32;
  SparseBytes file(k4G + 3, {{0, "e"}, {k4G + 1, " t"}});
  CountedReads counted(file, 2 * PlaybackReader::kDefaultBlockSize);
  PlaybackReader reader(counted);
  EXPECT_EQ(0u, reader.skipNulBytes());
  EXPECT_EQ('e', reader.next());
  EXPECT_EQ(k4G, reader.skipNulBytes());
  EXPECT_EQ(0u, reader.skipNulBytes());
  EXPECT_EQ(' ', reader.next());

  constexpr size_t kBlock = 4096;
  SparseBytes small(2 * kBlock + 12, {{0, "e"}, {2 * kBlock + 10, " t"}});
  WithoutHoles read(small);
  PlaybackReader blocks(read, kBlock);
  EXPECT_EQ('e', blocks.next());
  EXPECT_EQ(kBlock - 1, blocks.skipNulBytes());
  EXPECT_EQ(kBlock, blocks.skipNulBytes());
  EXPECT_EQ(10u, blocks.skipNulBytes());
  EXPECT_EQ(' ', blocks.next());
  EXPECT_EQ('t', blocks.next());
  EXPECT_EQ(0u, blocks.skipNulBytes());
  EXPECT_TRUE(blocks.atEnd());
}

// The same on a real sparse file in the test's own folder (the hole costs no disk).
TEST(PlaybackReader, ASparseFileOnDiskTellsWhereItsHolesAre) {
  TempFolder folder;
  const std::filesystem::path path = folder.path() / "sparse.txt";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string start = "eins zwei";
  const std::string end = "drei vier.";
  ASSERT_EQ(static_cast<ssize_t>(start.size()), ::pwrite(fd, start.data(), start.size(), 0));
  ASSERT_EQ(static_cast<ssize_t>(end.size()),
            ::pwrite(fd, end.data(), end.size(), static_cast<off_t>(k20G)));
  ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(k20G + (1 << 20))));
  struct stat status {};
  ::fstat(fd, &status);
  ::close(fd);
  if (static_cast<uint64_t>(status.st_blocks) * 512 > (64u << 20))
    GTEST_SKIP() << "the temporary folder's file system keeps no holes";
  ByteFile file(path, "test");
  jumpAcrossTheHole(file);
  EXPECT_EQ(0u, file.dataFrom(0));
  EXPECT_EQ(k20G + (1 << 20), file.dataFrom(k20G + 4096));
  ASSERT_TRUE(file.dataUpTo(k20G - 1));
  EXPECT_LT(*file.dataUpTo(k20G - 1), 1u << 20);
}

}  // namespace
}  // namespace tastenmeister
